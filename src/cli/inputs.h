// The files a command line names.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sccli {

// Expands the command line's inputs: a folder stands for the regular files
// directly in it whose name ends in one of endings (".png"; ".spr" or "_spr"
// as the QL names files) in any letter case, after at least one character,
// in natural order (frame2 before frame10); a pattern that names no file
// ("*.png" passed on by a shell that did not expand it) is expanded here.
// Everything else is taken as it is and fails later if it must. On a folder
// that cannot be listed, error says why and the result is empty.
std::vector<std::string> ExpandInputs(std::vector<std::string> inputs,
                                      std::span<const std::string_view> endings,
                                      std::string& error);

}  // namespace sccli
