// Warnings about a finished sprite: what the file format forces on it but
// the user surely did not mean. The front ends show them beside the file.
#pragma once

#include <string>
#include <vector>

#include "sprite/sprite_types.h"

namespace sprconv {

// One message per fault, in this order: a width or height above 32767 (which
// SMSQ/E reads as a negative signed word) and an origin outside
// -32768..32767 (the header's 16-bit words keep only the low 16 bits).
// layout is the finished layout of the sprite. (A name that is no valid
// assembler label is refused, not warned about.)
std::vector<std::string> SpriteWarnings(const TSpriteLayout& layout);

}  // namespace sprconv
