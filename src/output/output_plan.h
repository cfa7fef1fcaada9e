// The files one input writes, decided before it is read: the one rule that
// names them and reads their names back. Paths are handled as paths (the
// folder separator is the system's), text is made of them only to show them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sprconv {

// In Folder: the file Base + Separator + Extension ("ball.spr", "ball_spr"),
// and member files Base + MemberJoin + NAME + Separator + Extension
// ("walk_3.spr"), NAME a member's name, known only once the input is read.
struct TOutputPlan {
  std::filesystem::path Folder{};  // empty: the working folder
  std::filesystem::path Base{};    // a file name: "ball", "walk"
  char Separator = '.';
  std::string Extension{};  // "spr", "asm", "png"
  // What is written: the file, and member files.
  bool Whole = true;
  bool Members = false;
  char MemberJoin = '_';

  // Nothing is written to a file (standard output, or an input that
  // writes nothing of its own, such as the later inputs of a joined file).
  bool Empty() const { return (!Whole && !Members) || Base.empty(); }
  // The file's name, and its path in Folder.
  std::filesystem::path FileName() const;
  std::filesystem::path File() const;
  // The member file of that name, and its path in Folder.
  std::filesystem::path MemberFileName(std::string_view name) const;
  std::filesystem::path MemberFile(std::string_view name) const;
  // The name of the member whose file name (a name in Folder, no folder)
  // this is, by the rule MemberFileName writes; nothing for any other name.
  std::optional<std::string> MemberNameOf(const std::filesystem::path& fileName) const;
  // The files as a person reads them: "art/ball.spr"; the member files with
  // N for the name, "art/walk_N.spr".
  std::string ShownFile() const;
  std::string ShownMembers() const;
};

// The name of the member at a place: its decimal number ("3").
std::string MemberName(std::int64_t place);
// Whether text is a member's name: decimal digits without a leading zero,
// at most 10 of them.
bool IsMemberName(std::string_view text);

}  // namespace sprconv
