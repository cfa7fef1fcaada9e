#include "output/sprite_file_writer.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "output/binary_sprite.h"

namespace sprconv {

TSpriteFileWriter::TSpriteFileWriter(TStream& stream, TSpriteFileForm form)
    : stream_(stream), form_(std::move(form)) {}

TSpriteFileWriter::~TSpriteFileWriter() = default;

void TSpriteFileWriter::Add(TFileSprite sprite) {
  if (pending_) WritePending(&sprite);
  pending_ = std::move(sprite);
}

void TSpriteFileWriter::Finish() {
  if (!pending_ && written_ == 0) throw std::logic_error("a sprite file without a sprite");
  if (pending_) WritePending(nullptr);
  pending_.reset();
  if (assembly_) assembly_->Finish();
}

void TSpriteFileWriter::WritePending(const TFileSprite* next) {
  const TFileSprite& s = *pending_;
  // The sprites of a frame are one sprite for the system (a sprite and its
  // QL versions), and a chained file is one sprite altogether.
  const bool links = form_.Chained || (next != nullptr && next->Frame == s.Frame);
  const TChainSprite member{&s.Layout, s.Pixels, s.Mask, s.Name, links};
  if (form_.Binary) {
    WriteBinaryChainMember(stream_, member, next == nullptr);
  } else {
    if (!assembly_) {
      // A chained sheet is one sprite: its head carries the file's name too.
      const bool alias = form_.Chained && s.Name != form_.Name;
      assembly_ = std::make_unique<TAssemblyWriter>(stream_, alias ? form_.Name : std::string(),
                                                    form_.Head);
    }
    assembly_->Write(member,
                     next != nullptr ? std::optional<std::string_view>(next->Name) : std::nullopt);
  }
  ++written_;
}

}  // namespace sprconv
