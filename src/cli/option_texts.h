// The order of file names.
#pragma once

#include <string_view>

namespace sccli {

// Natural order of names: runs of digits compare by their value, so frame2
// comes before frame10; otherwise byte by byte. Equal values with different
// spellings (07, 7) fall back to the spelling, so the order is total.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace sccli
