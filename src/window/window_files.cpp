/*
 * Converts between the bytes POSIX systems use for file names and the QString the controls hold,
 * without losing bytes that are not UTF-8. Decoding stores such a byte as a lone low surrogate,
 * and the way back looks for that mark to choose between its own byte-exact encoder and Qt's. On
 * Windows, ToPath and FromPath pass the name on as a wide string instead.
 */
#include "window_files.h"

#include <QFile>

#include <string>

#include "text/utf8_text.h"

namespace sprconv {
namespace {

constexpr char16_t kKeptByte = 0xDC00;  // U+DC80 to U+DCFF: bytes 0x80 to 0xFF

bool IsKeptByte(char16_t unit) {
  return unit >= kKeptByte + 0x80 && unit <= kKeptByte + 0xFF;
}

// Whether the text holds a kept byte: a low surrogate without a high one
// before it.
bool HoldsKeptBytes(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    // A real pair is stepped over whole, because its low half can lie in the kept range: U+1F480
    // is D83D DC80, and DC80 alone would pass for byte 0x80.
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    if (IsKeptByte(unit)) return true;
  }
  return false;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The system's bytes of a text that may hold kept bytes.
std::string BytesOf(const QString& text) {
  std::string bytes;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      AppendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
      ++i;
    } else if (IsKeptByte(unit)) {
      bytes += static_cast<char>(unit - kKeptByte);
    } else {
      AppendUtf8(bytes, unit);
    }
  }
  return bytes;
}

}  // namespace

std::filesystem::path ToPath(const QString& path) {
#ifdef _WIN32
  return std::filesystem::path(path.toStdWString());
#else
  // Qt's encoder would replace a lone surrogate, and the path would then name another file.
  if (HoldsKeptBytes(path)) return std::filesystem::path(BytesOf(path));
  const QByteArray bytes = QFile::encodeName(path);
  return std::filesystem::path(
      std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
#endif
}

QString FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.native());
#else
  return NameFromBytes(path.native());
#endif
}

QString NameFromBytes(std::string_view bytes) {
  QString name;
  // Enough for the whole name, since UTF-8 takes at least one byte for each UTF-16 unit it decodes
  // to.
  name.reserve(static_cast<qsizetype>(bytes.size()));
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t length = 1;
    const std::int32_t c = Utf8CharAt(bytes.substr(at), length);
    if (c < 0) {
      // Just one byte is consumed here, so decoding resumes at the very next one: the bytes 61 FF
      // 62 become "a", U+DCFF, "b".
      name += QChar(static_cast<char16_t>(kKeptByte + static_cast<unsigned char>(bytes[at])));
      at += 1;
      continue;
    }
    const char32_t point = static_cast<char32_t>(c);
    name += QString::fromUcs4(&point, 1);
    at += length;
  }
  return name;
}

QString ShownName(const QString& name) {
  if (!HoldsKeptBytes(name)) return name;
  return QString::fromStdString(EscapedText(BytesOf(name)));
}

}  // namespace sprconv
