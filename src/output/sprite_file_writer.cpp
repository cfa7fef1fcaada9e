#include "output/sprite_file_writer.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "output/binary_sprite.h"

namespace sprconv {

TSpriteFileWriter::TSpriteFileWriter(TStream& stream, TSpriteFileForm form)
    : stream_(stream), form_(std::move(form)) {
  if (form_.Share) blocks_ = std::make_unique<TBlockShare>();
}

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

const TBlockPlace* TSpriteFileWriter::SharedBlock(const TBlockKind& kind,
                                                  std::span<const std::uint8_t> bytes,
                                                  std::int64_t field) const {
  const TBlockPlace* place = blocks_->Find(kind, bytes);
  // The pointer is a signed long: a block further back is stored again.
  if (place == nullptr || field - place->Offset > INT32_MAX) return nullptr;
  return place;
}

void TSpriteFileWriter::WritePending(const TFileSprite* next) {
  const TFileSprite& s = *pending_;
  const TSpriteLayout& layout = s.Layout;
  const bool last = next == nullptr;
  // The sprites of a frame are one sprite for the system (a sprite and its
  // QL versions), and a chained file is one sprite altogether.
  const bool links = form_.Chained || (!last && next->Frame == s.Frame);
  TChainSprite member{&layout, s.Pixels, s.Mask, s.Name, links};
  member.Offset = offset_;
  const bool masked = layout.MaskMode != mmSolid;
  const auto pixels = s.Pixels.first(static_cast<std::size_t>(layout.PixelSize));
  const auto mask = s.Mask.first(static_cast<std::size_t>(masked ? layout.MaskSize : 0));
  const TBlockKind pixelKind = BlockKindOf(layout, false), maskKind = BlockKindOf(layout, true);
  if (blocks_) {
    member.PixelsAt = SharedBlock(pixelKind, pixels, offset_ + kPixelPointerField);
    if (masked) member.MaskAt = SharedBlock(maskKind, mask, offset_ + kMaskPointerField);
  }
  if (form_.Binary) {
    WriteBinaryChainMember(stream_, member, last);
  } else {
    if (!assembly_) {
      // A chained sheet is one sprite: its head carries the file's name too.
      const bool alias = form_.Chained && s.Name != form_.Name;
      assembly_ = std::make_unique<TAssemblyWriter>(stream_, alias ? form_.Name : std::string(),
                                                    form_.Head);
    }
    assembly_->Write(member, last ? std::nullopt : std::optional<std::string_view>(next->Name));
  }
  if (blocks_) {
    // The blocks it stored, where they went, for the sprites after it.
    const auto label = [&](bool ofMask) {
      return form_.Binary ? std::string() : AssemblyBlockLabel(layout, s.Name, ofMask);
    };
    std::int64_t at = offset_ + kSpriteHeaderSize;
    if (!member.PixelsAt) {
      blocks_->Keep(pixelKind, pixels, {at, label(false)});
      at += layout.PixelSize;
    }
    if (masked && !member.MaskAt) blocks_->Keep(maskKind, mask, {at, label(true)});
  }
  offset_ += ChainMemberLength(member, last);
  ++written_;
}

}  // namespace sprconv
