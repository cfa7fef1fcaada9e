/*
 * Decodes UTF-8 strictly, one character at a time, and builds on that to spell out control
 * characters and stray bytes as escapes. EscapedText steps by the length Utf8CharAt reports, so a
 * broken sequence costs one byte and decoding resumes at the next.
 */
#include "text/utf8_text.h"

namespace sprconv {

std::int32_t Utf8CharAt(std::string_view text, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Stays 1 on failure, so that a caller stepping by length still advances.
  length = 1;
  if (text.empty()) return -1;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead;
  std::size_t size = 0;
  std::int32_t code = 0;
  unsigned char low = 0x80;  // bounds of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    code = lead & 0x0F;
    // E0 before a byte below A0, or F0 before one below 90, would be an overlong form; ED above 9F
    // a surrogate; F4 above 8F beyond U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  if (text.size() < size || byte(1) < low || byte(1) > high) return -1;
  for (std::size_t i = 1; i < size; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return -1;
    // Six bits join per byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
    code = code << 6 | (byte(i) & 0x3F);
  }
  length = size;
  return code;
}

std::string EscapedText(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  // Three digits each time, so a digit that follows stays separate: 0x1B gives \033.
  auto octal = [&safe](unsigned char c) {
    safe.push_back('\\');
    safe.push_back(static_cast<char>('0' + (c >> 6)));
    safe.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
    safe.push_back(static_cast<char>('0' + (c & 7)));
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
#ifdef _WIN32
      safe.push_back('\\');  // the folder separator, in no name
#else
      // Doubled, so that a backslash before an n stays distinct from an escaped line feed.
      safe.append("\\\\");
#endif
    } else if (c == '\n') {
      safe.append("\\n");
    } else if (c == '\t') {
      safe.append("\\t");
    } else if (c == '\r') {
      safe.append("\\r");
    } else if (c < 0x20 || c == 0x7F) {
      octal(c);
    } else if (c >= 0x80) {
      std::size_t length = 0;
      const std::int32_t code = Utf8CharAt(text.substr(i), length);
      // U+009B, the bytes C2 9B, becomes \302\233.
      if (code < 0 || (code >= 0x80 && code <= 0x9F)) {
        // A stray byte, or a C1 control such as CSI: each byte in octal.
        for (std::size_t k = 0; k < length; ++k) octal(static_cast<unsigned char>(text[i + k]));
      } else {
        safe.append(text.substr(i, length));
      }
      i += length;
      continue;
    } else {
      safe.push_back(static_cast<char>(c));
    }
    ++i;
  }
  return safe;
}

}  // namespace sprconv
