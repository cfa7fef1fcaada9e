/*
 * Builds the names of the files an input writes and reads member names back out of them.
 * MemberFileName and MemberNameOf share MemberPrefix and Ending, so a change to either helper
 * alters writing and reading together. Nothing here looks at the file system.
 */
#include "output/output_plan.h"

#include <algorithm>

#include "io/path_text.h"

namespace sprconv {
namespace {

// The text between a member's name and the end of its file name.
std::filesystem::path Ending(const TOutputPlan& plan) {
  std::filesystem::path ending;
  // += joins the text as it is, where / would put a folder separator in between.
  ending += plan.Separator;
  ending += plan.Extension;
  return ending;
}

std::filesystem::path MemberPrefix(const TOutputPlan& plan) {
  std::filesystem::path prefix = plan.Base;
  prefix += plan.MemberJoin;
  return prefix;
}

}  // namespace

std::filesystem::path TOutputPlan::FileName() const {
  std::filesystem::path name = Base;
  name += Ending(*this);
  return name;
}

std::filesystem::path TOutputPlan::File() const {
  return Folder / FileName();
}

std::filesystem::path TOutputPlan::MemberFileName(std::string_view name) const {
  std::filesystem::path file = MemberPrefix(*this);
  file += name;
  file += Ending(*this);
  return file;
}

std::filesystem::path TOutputPlan::MemberFile(std::string_view name) const {
  return Folder / MemberFileName(name);
}

std::optional<std::string> TOutputPlan::MemberNameOf(const std::filesystem::path& fileName) const {
  using TText = std::filesystem::path::string_type;
  const TText& name = fileName.native();
  const TText prefix = MemberPrefix(*this).native();
  const TText ending = Ending(*this).native();
  // The size test comes first so that the subtraction below cannot wrap, and it refuses an empty
  // member: "walk_.spr" has 9 characters, no more than 5 for "walk_" plus 4 for ".spr".
  if (name.size() <= prefix.size() + ending.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
    return std::nullopt;
  std::string member;
  for (std::size_t i = prefix.size(); i < name.size() - ending.size(); ++i) {
    // Native characters may be wider than char; only digits reach the cast, so it loses nothing.
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    member += static_cast<char>(name[i]);
  }
  // "walk_03.spr" stops here: "03" has a leading zero, which MemberName never writes.
  if (!IsMemberName(member)) return std::nullopt;
  return member;
}

std::string TOutputPlan::ShownFile() const {
  return PathText(File());
}

std::string TOutputPlan::ShownMembers() const {
  return PathText(MemberFile("N"));
}

std::string MemberName(std::int64_t place) {
  return std::to_string(place);
}

bool IsMemberName(std::string_view text) {
  return !text.empty() && text.size() <= 10 && (text.size() == 1 || text.front() != '0') &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace sprconv
