// The sprite as Motorola-style assembler source that assembles into exactly
// the bytes of the binary sprite file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/binary_sprite.h"
#include "output/stream.h"
#include "sprite/sprite_types.h"
#include "text/labels.h"

namespace sprconv {

// Writes the whole source: the labelled header, then the pixel lines and the
// mask lines. The name goes into every label exactly as given.
// Throws std::invalid_argument, before writing anything, for a name that is no
// valid label (LabelNameFault), which the assembler would read in part as
// something else, and for a layout that does not fit the buffers it describes.
void WriteAssemblySprite(TStream& stream, const TSpriteLayout& layout,
                         std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> mask,
                         std::string_view name);

// Writes sprites into one source, each with labels of its own name, and a
// $00 byte after a sprite of odd length that another follows, so that every
// header starts on a word. The next-sprite pointer of a sprite that LinksNext
// is its successor's header label minus the current location, of any other
// 0: all linked, the source assembles into exactly WriteBinaryChain's bytes.
// The bitmask symbol x is defined once. A chain name, when given, labels the
// first header too (sp_ + chainName). Throws as WriteAssemblySprite does,
// before writing anything.
void WriteAssemblySprites(TStream& stream, std::span<const TChainSprite> sprites,
                          std::string_view chainName = {});

// The label of a sprite's pixel block (mask false) or mask block in the
// source: s16p_NAME, s16m_NAME in mode 32. A later sprite that shares the
// block points at it.
std::string AssemblyBlockLabel(const TSpriteLayout& layout, std::string_view name, bool mask);

// What an assembler source says before its sprites.
struct TAssemblyHead {
  // Comment lines at the top (each as "* " and the line; a control
  // character in them is written as "?"); none when empty.
  std::vector<std::string> Comment;
  // Each sprite's header label declared with xdef, for other modules to
  // reference.
  bool Xdef = false;
};

// Assembler source written one sprite at a time, for files of many sprites
// that are built as they are written: the same text as WriteAssemblySprites
// for the same sprites.
class TAssemblyWriter {
 public:
  // A chain name, when given, labels the first header too (sp_ + chainName).
  // Throws std::invalid_argument for a chain name that is no valid label.
  explicit TAssemblyWriter(TStream& stream, std::string_view chainName = {},
                           const TAssemblyHead& head = {});
  ~TAssemblyWriter();
  TAssemblyWriter(const TAssemblyWriter&) = delete;
  TAssemblyWriter& operator=(const TAssemblyWriter&) = delete;

  // Writes one sprite; next is the name of the sprite that follows it in the
  // file, none for the last one. Its next-sprite pointer leads to that sprite
  // when it LinksNext. A shared block (PixelsAt, MaskAt) is the label of its
  // place, and the sprite writes no lines of it. Throws as
  // WriteAssemblySprite does, before writing anything of it.
  void Write(const TChainSprite& sprite, std::optional<std::string_view> next);
  // Hands the rest of the text to the stream.
  void Finish();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace sprconv
