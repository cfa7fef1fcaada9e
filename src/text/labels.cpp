#include "text/labels.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdio>

#include "text/hex.h"
#include "text/utf8_text.h"

namespace sprconv {
namespace {

std::string ControlCharacterName(unsigned char c) {
  switch (c) {
    case 0x00:
      return "NUL";
    case 0x09:
      return "tab";
    case 0x0A:
      return "line feed";
    case 0x0D:
      return "carriage return";
    case 0x7F:
      return "delete";
    default:
      return "code " + HexValue(c, 2);
  }
}

// What is wrong with the character at the start of text, empty when it may
// stand in a label; length gets its length in bytes.
std::string LabelCharacterFault(std::string_view text, std::size_t& length) {
  const auto c = static_cast<unsigned char>(text[0]);
  length = 1;
  if (IsLabelCharacter(text[0])) return {};
  if (c < 0x20 || c == 0x7F) return "a control character (" + ControlCharacterName(c) + ")";
  if (c == ' ') return "a blank";
  if (c < 0x80) return std::string("the character \"") + static_cast<char>(c) + "\"";
  const std::int32_t code = Utf8CharAt(text, length);
  if (code < 0) return "a byte (" + HexValue(c, 2) + ") that is not part of a UTF-8 character";
  // A character that shows is shown; one that does not (a space, a control
  // or format character such as those that turn the direction of text round)
  // by its number.
  constexpr std::uint32_t kShows =
      U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  if ((U_GET_GC_MASK(code) & kShows) != 0)
    return "the character \"" + std::string(text.substr(0, length)) + "\"";
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
  return std::string("the character ") + hex;
}

}  // namespace

bool IsLabelCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string LabelNameFault(std::string_view name) {
  // Characters are counted from 1; a byte that is no part of a UTF-8
  // character counts as one.
  std::size_t character = 1;
  for (std::size_t i = 0; i < name.size(); ++character) {
    std::size_t length = 0;
    const std::string fault = LabelCharacterFault(name.substr(i), length);
    if (!fault.empty()) {
      // The name as a message may show it: on one line, whole.
      std::string shown(name);
      for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
      std::string text = "sprite name \"";
      text.append(shown).append("\" is not a valid assembler label: ").append(fault);
      text.append(" at character ").append(std::to_string(character));
      text.append(" (a label takes ASCII letters, digits and \"_\")");
      return text;
    }
    i += length;
  }
  return {};
}

bool IsValidLabelName(std::string_view name) {
  return LabelNameFault(name).empty();
}

std::string LabelNameFrom(std::string_view text) {
  std::string name;
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    Utf8CharAt(text.substr(i), length);
    name.push_back(length == 1 && IsLabelCharacter(text[i]) ? text[i] : '_');
    i += length;
  }
  return name;
}

std::string LowerCase(std::string_view text) {
  const icu::StringPiece piece(text.data(), static_cast<std::int32_t>(text.size()));
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(piece);
  std::string roundTrip;
  u.toUTF8String(roundTrip);
  if (roundTrip != text) {  // bad sequences came back replaced
    std::string lowered(text);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
  }
  u.toLower(icu::Locale::getRoot());
  std::string lowered;
  u.toUTF8String(lowered);
  return lowered;
}

std::string CaseFolded(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  bool ascii = true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (ascii) return folded;
  const icu::StringPiece piece(text.data(), static_cast<std::int32_t>(text.size()));
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(piece);
  std::string roundTrip;
  u.toUTF8String(roundTrip);
  if (roundTrip != text) return folded;  // not UTF-8: the ASCII letters alone
  icu::UnicodeString out;
  for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
    out.append(u_foldCase(u.char32At(i), U_FOLD_CASE_DEFAULT));
  folded.clear();
  out.toUTF8String(folded);
  return folded;
}

}  // namespace sprconv
