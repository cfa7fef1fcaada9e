// Warnings about a finished sprite: what the file format forces on it but
// the user surely did not mean. The front ends show them beside the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sprite/sprite_types.h"

namespace sprconv {

// One message per fault, in this order: a width or height above 32767 (which
// SMSQ/E reads as a negative signed word), an origin outside -32768..32767
// (the header's 16-bit words keep only the low 16 bits), and, for assembler
// output, a sprite name that is no valid label.
// layout is the finished layout of the sprite; name is the name it is
// written under.
std::vector<std::string> SpriteWarnings(const TSpriteLayout& layout, const TConvertOptions& options,
                                        std::string_view name);

}  // namespace sprconv
