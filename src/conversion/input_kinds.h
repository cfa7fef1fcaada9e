// The kinds of image the library reads, in one table: the window's file
// filter and whatever else offers them take the list from here, so that a
// new reader is offered everywhere once it is added.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace sprconv {

struct TInputKind {
  std::string_view Name;  // as a person calls it: "PNG", "GIF"
  // The endings of its file names, lower case with the dot, compared in any
  // letter case (".png").
  std::span<const std::string_view> Endings;
};

// Every kind the job converts (RunJob), in the order they are offered.
std::span<const TInputKind> InputKinds();

// The kind whose ending the file name has (in any letter case, after at
// least one character), or null.
const TInputKind* InputKindOf(const std::filesystem::path& path);

}  // namespace sprconv
