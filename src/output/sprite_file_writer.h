// A sprite file of one or more sprites, written as they come: binary or
// assembler source, the sprites of one frame (or of the whole file)
// linked into one sprite for the system.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "output/assembly_sprite.h"
#include "output/block_share.h"
#include "output/stream.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// One sprite for the file: its name, the frame it shows, its finished layout
// and blocks, and what keeps the blocks alive until it is written.
struct TFileSprite {
  std::string Name;
  std::int32_t Frame = 0;
  TSpriteLayout Layout;
  std::span<const std::uint8_t> Pixels;
  std::span<const std::uint8_t> Mask;
  std::shared_ptr<const void> Owner;
};

// What a sprite file is made as.
struct TSpriteFileForm {
  bool Binary = true;
  // Every sprite linked to the next into one (an animation, a chain, a
  // joined file); else only the sprites of one frame are (a sprite and its
  // QL versions).
  bool Chained = false;
  // The file's name: in assembler source a chained file's first header is
  // labelled with it too, when its first sprite is named otherwise.
  std::string Name;
  // Assembler source: the comment and the xdef lines.
  TAssemblyHead Head;
  // A sprite whose pixel or mask block is byte for byte one that an earlier
  // sprite of the file stored (of the same kind: TBlockKind) points at that
  // block instead of storing it again.
  bool Share = false;
};

// Each sprite is written once the one after it is known (its next-sprite
// pointer and the pad before the next header depend on it), so no more than
// two are held at once; with Share, a copy of the blocks stored so far, up to
// kKeptBlockBytes, to compare later blocks with.
class TSpriteFileWriter {
 public:
  TSpriteFileWriter(TStream& stream, TSpriteFileForm form);
  ~TSpriteFileWriter();
  TSpriteFileWriter(const TSpriteFileWriter&) = delete;
  TSpriteFileWriter& operator=(const TSpriteFileWriter&) = delete;

  void Add(TFileSprite sprite);
  // Writes the last sprite and what ends the file. Throws std::logic_error
  // when no sprite was added: a file without one is no sprite file, and
  // must not replace one.
  void Finish();

 private:
  void WritePending(const TFileSprite* next);

  TStream& stream_;
  TSpriteFileForm form_;
  std::unique_ptr<TAssemblyWriter> assembly_;
  std::optional<TFileSprite> pending_;
  std::uint64_t written_ = 0;
  // Where the next sprite's header goes in the file (in assembler source:
  // in the bytes it assembles into).
  std::int64_t offset_ = 0;
  std::unique_ptr<TBlockShare> blocks_;
};

}  // namespace sprconv
