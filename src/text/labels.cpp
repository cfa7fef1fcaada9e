#include "text/labels.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#endif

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

// Letters, marks, numbers, punctuation and symbols show; spaces, controls
// and format characters do not.
bool Shows(std::int32_t code) {
#ifdef _WIN32
  // Outside the basic plane: the tag characters do not, the rest does.
  if (code > 0xFFFF) return code < 0xE0000 || code > 0xE007F;
  const wchar_t unit = static_cast<wchar_t>(code);
  WORD type1 = 0, type3 = 0;
  if (!::GetStringTypeW(CT_CTYPE1, &unit, 1, &type1) ||
      !::GetStringTypeW(CT_CTYPE3, &unit, 1, &type3))
    return false;
  if ((type1 & (C1_SPACE | C1_CNTRL | C1_BLANK)) != 0) return false;
  return (type1 & (C1_ALPHA | C1_DIGIT | C1_PUNCT)) != 0 ||
         (type3 & (C3_NONSPACING | C3_DIACRITIC | C3_SYMBOL | C3_ALPHA)) != 0;
#else
  constexpr std::uint32_t kShows =
      U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  return (U_GET_GC_MASK(code) & kShows) != 0;
#endif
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
  if (Shows(code)) return "the character \"" + std::string(text.substr(0, length)) + "\"";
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

#ifdef _WIN32

// Windows has case mapping of its own (the tables its file systems compare
// names with), so no ICU is needed there.
namespace {

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    if (Utf8CharAt(text.substr(i), length) < 0) return false;
    i += length;
  }
  return true;
}

std::wstring Wide(std::string_view text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            static_cast<int>(wide.size()))));
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

std::wstring Mapped(std::wstring_view wide, DWORD how) {
  std::wstring mapped(wide);
  ::LCMapStringEx(LOCALE_NAME_INVARIANT, how, wide.data(), static_cast<int>(wide.size()),
                  mapped.data(), static_cast<int>(mapped.size()), nullptr, nullptr, 0);
  return mapped;
}

std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

}  // namespace

// One character for one, but for the one letter whose full lower case is two
// (U+0130, capital I with dot above: "i" and U+0307), as elsewhere; the
// Kelvin sign, whose lower case is the ASCII k, is not left to tables that
// may not say so (Wine's do not).
std::string LowerCase(std::string_view text) {
  if (text.empty() || !IsUtf8(text)) return AsciiLowered(text);
  std::wstring wide = Wide(text);
  std::wstring dotted;
  for (const wchar_t c : wide) {
    if (c == 0x0130)
      dotted += L"i\u0307";
    else if (c == 0x212A)
      dotted += L'k';
    else
      dotted += c;
  }
  return Utf8(Mapped(dotted, LCMAP_LOWERCASE));
}

// Names compared as NTFS and FAT compare them (CompareStringOrdinal ignoring
// case): each UTF-16 unit upper-cased on its own by the system's table.
std::string CaseFolded(std::string_view text) {
  bool ascii = true;
  std::string upper(text);
  for (char& c : upper) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (ascii || !IsUtf8(text)) return upper;
  return Utf8(Mapped(Wide(text), LCMAP_UPPERCASE));
}

#else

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

#endif

}  // namespace sprconv
