#include "output/sprite_file_writer.h"

#include <algorithm>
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
  // The valid bytes (the assembler writer refuses a layout that claims more
  // than its buffers hold).
  const auto valid = [](std::span<const std::uint8_t> block, std::int32_t size) {
    return block.first(std::min(block.size(), static_cast<std::size_t>(std::max(size, 0))));
  };
  const auto pixels = valid(s.Pixels, layout.PixelSize);
  const auto mask = valid(s.Mask, masked ? layout.MaskSize : 0);
  if (blocks_) {
    // Where each block goes unless an earlier one is shared, and how far
    // back a pointer from its field reaches: a signed 32-bit distance, so
    // a block further back is stored again rather than pointed at.
    const auto label = [&](bool ofMask) {
      return form_.Binary ? std::string() : AssemblyBlockLabel(layout, s.Name, ofMask);
    };
    std::int64_t at = offset_ + kSpriteHeaderSize;
    member.PixelsAt = blocks_->Share(BlockKindOf(layout, false), pixels, {at, label(false)},
                                     offset_ + kPixelPointerField + INT32_MIN);
    if (!member.PixelsAt) at += layout.PixelSize;
    if (masked)
      member.MaskAt = blocks_->Share(BlockKindOf(layout, true), mask, {at, label(true)},
                                     offset_ + kMaskPointerField + INT32_MIN);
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
  offset_ += ChainMemberLength(member, last);
  ++written_;
}

}  // namespace sprconv
