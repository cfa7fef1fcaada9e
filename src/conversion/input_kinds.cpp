/*
 * Looks a path's file name up in a fixed table of endings and returns a pointer into that table,
 * which stays valid for the program's whole run.
 */
#include "conversion/input_kinds.h"

#include <algorithm>
#include <string>

namespace sprconv {
namespace {

constexpr std::string_view kPngEndings[] = {".png"};
constexpr std::string_view kGifEndings[] = {".gif"};

constexpr TInputKind kKinds[] = {
    {"PNG", kPngEndings},
    {"GIF", kGifEndings},
};

bool EndsWithNoCase(std::string_view name, std::string_view ending) {
  if (name.size() <= ending.size()) return false;  // a name, not the ending alone
  // The size check above keeps this subtraction from wrapping: "a.PNG" gives 5 - 4 = 1, so the
  // tail is ".PNG".
  const std::string_view tail = name.substr(name.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
    // Only the name's side is folded, so an ending holding a capital A to Z would match no name.
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

}  // namespace

std::span<const TInputKind> InputKinds() {
  return kKinds;
}

const TInputKind* InputKindOf(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  for (const TInputKind& kind : kKinds)
    for (const std::string_view ending : kind.Endings)
      if (EndsWithNoCase(name, ending)) return &kind;
  return nullptr;
}

}  // namespace sprconv
