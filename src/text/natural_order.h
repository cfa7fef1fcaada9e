// The order in which file names are listed to a person: png2spr's folders
// and the window's report alike.
#pragma once

#include <string_view>

namespace sprconv {

// Natural order of names: runs of digits compare by their value, so frame2
// comes before frame10; otherwise byte by byte. Equal values with different
// spellings (07, 7) fall back to the spelling, so the order is total.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace sprconv
