// The files a command line (or a choice of files) names: folders stand for
// the files in them.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sprconv {

// One file of the expanded inputs.
struct TListedInput {
  std::filesystem::path Path;
  // The folder it lies in below the folder named ("a/b" for x.png of
  // art/a/b when art was named; empty for the others): mirrored into an
  // output folder.
  std::filesystem::path Subfolder;
  // Found in a folder's listing as a regular file (not a link): known to be
  // one without looking at it again.
  bool ListedFile = false;
};

// Expands the inputs: a folder stands for the regular files directly in it
// whose name ends in one of endings (".png"; ".spr" or "_spr" as the QL
// names files) in any letter case, after at least one character, in natural
// order (frame2 before frame10); a pattern that names no file ("*.png"
// passed on by a shell that did not expand it) is expanded here. Everything
// else is taken as it is and fails later if it must. On a folder that
// cannot be listed, error says why and the result is empty.
// With recursive, a folder also stands for the files in its folders, each
// folder's files first, then its folders, each in natural order (links to
// folders are not followed), each with its Subfolder.
std::vector<TListedInput> ExpandInputs(const std::vector<std::string>& inputs,
                                       std::span<const std::string_view> endings,
                                       std::string& error, bool recursive = false);

}  // namespace sprconv
