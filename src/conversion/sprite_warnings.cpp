#include "conversion/sprite_warnings.h"

#include <cstdint>

#include "output/assembly_sprite.h"

namespace sprconv {
namespace {

std::string CutTo16Bits(const char* what, std::int32_t value) {
  std::string text(what);
  text.append(" ").append(std::to_string(value));
  text.append(" does not fit the 16-bit header word; only its low 16 bits are kept");
  return text;
}

}  // namespace

std::vector<std::string> SpriteWarnings(const TSpriteLayout& layout, const TConvertOptions& options,
                                        std::string_view name) {
  std::vector<std::string> warnings;
  const auto checkUnsigned = [&](const char* what, std::int32_t value) {
    if (value > 0xFFFF) warnings.push_back(CutTo16Bits(what, value));
  };
  const auto checkSigned = [&](const char* what, std::int32_t value) {
    if (value < -32768 || value > 32767) warnings.push_back(CutTo16Bits(what, value));
  };
  checkUnsigned("width", layout.Width);
  checkUnsigned("height", layout.Height);
  checkSigned("origin x", layout.OriginX);
  checkSigned("origin y", layout.OriginY);
  if (!options.Binary && !IsValidLabelName(name)) {
    std::string text("sprite name \"");
    text.append(name).append(
        "\" is not a valid assembler label; the assembler will reject or misread it");
    warnings.push_back(std::move(text));
  }
  return warnings;
}

}  // namespace sprconv
