// UTF-8 text as the program reads it and shows it to a person.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sprconv {

// The code point of the UTF-8 character at the start of text, its length in
// bytes put into length; -1 (length 1) where the bytes there are no
// well-formed UTF-8 character (no overlong forms, no surrogates, nothing
// beyond U+10FFFF).
std::int32_t Utf8CharAt(std::string_view text, std::size_t& length);

// text with control characters (C0, DEL and C1), bytes that are not UTF-8
// and backslashes escaped as ls does: \n, \t, \r, \\ and \ooo in octal
// ("\033" for ESC), so that no file name can move a terminal's cursor, clear
// its screen or break a line, on a terminal or in a window. On Windows, where
// the backslash separates folders and stands in no name, it is left as it is.
std::string EscapedText(std::string_view text);

}  // namespace sprconv
