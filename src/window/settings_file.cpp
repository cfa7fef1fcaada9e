#include "settings_file.h"

#include <QStringList>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "io/input_file.h"
#include "output/output_file.h"
#include "window_files.h"

namespace sprconv {
namespace {

bool IsHexDigit(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char32_t c) {
  return c <= '9' ? static_cast<int>(c - '0') : static_cast<int>((c | 0x20) - 'a' + 10);
}

// A key or group as written: %XX for a byte of UTF-8, %UXXXX for a
// character, as QSettings escapes them.
QString UnescapedKey(const QString& text) {
  QByteArray bytes;
  QString key;
  const auto flush = [&] {
    key += QString::fromUtf8(bytes);
    bytes.clear();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('%') && i + 2 < text.size() && IsHexDigit(text[i + 1].unicode()) &&
        IsHexDigit(text[i + 2].unicode())) {
      bytes +=
          static_cast<char>(HexValue(text[i + 1].unicode()) * 16 + HexValue(text[i + 2].unicode()));
      i += 2;
      continue;
    }
    if (c == QLatin1Char('%') && i + 5 < text.size() && text[i + 1] == QLatin1Char('U')) {
      int value = 0;
      bool hex = true;
      for (int k = 2; k < 6; ++k) {
        hex = hex && IsHexDigit(text[i + k].unicode());
        if (hex) value = value * 16 + HexValue(text[i + k].unicode());
      }
      if (hex) {
        flush();
        key += QChar(static_cast<char16_t>(value));
        i += 5;
        continue;
      }
    }
    flush();
    // A key below a group is written with "\" for "/".
    key += c == QLatin1Char('\\') ? QChar(u'/') : c;
  }
  flush();
  return key;
}

// A value as written: quoted parts and plain parts, escapes in both, items
// of a list separated by commas outside the quotes (joined again by ","),
// and a ";" outside the quotes starting a comment.
QString UnescapedValue(const QString& text) {
  QStringList items;
  QString item;
  bool quoted = false;
  // Blanks around an item outside the quotes do not count.
  qsizetype keep = 0;  // the length of item up to its last character that counts
  const auto endItem = [&] {
    item.truncate(keep);
    items << item;
    item.clear();
    keep = 0;
  };
  qsizetype i = 0;
  const qsizetype n = text.size();
  for (; i < n; ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('"')) {
      quoted = !quoted;
      keep = item.size();
      continue;
    }
    if (!quoted && c == QLatin1Char(',')) {
      endItem();
      continue;
    }
    if (!quoted && c == QLatin1Char(';')) break;
    if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
      if (!item.isEmpty()) item += c;
      continue;
    }
    if (c != QLatin1Char('\\') || i + 1 >= n) {
      item += c;
      keep = item.size();
      continue;
    }
    const char16_t e = text[++i].unicode();
    switch (e) {
      case 'a':
        item += QChar(u'\a');
        break;
      case 'b':
        item += QChar(u'\b');
        break;
      case 'f':
        item += QChar(u'\f');
        break;
      case 'n':
        item += QChar(u'\n');
        break;
      case 'r':
        item += QChar(u'\r');
        break;
      case 't':
        item += QChar(u'\t');
        break;
      case 'v':
        item += QChar(u'\v');
        break;
      case 'x': {
        std::uint32_t value = 0;
        while (i + 1 < n && IsHexDigit(text[i + 1].unicode()))
          value = (value << 4 | static_cast<std::uint32_t>(HexValue(text[++i].unicode()))) & 0xFFFF;
        item += QChar(static_cast<char16_t>(value));
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          std::uint32_t value = e - u'0';
          while (i + 1 < n && text[i + 1] >= QLatin1Char('0') && text[i + 1] <= QLatin1Char('7'))
            value = (value * 8 + (text[++i].unicode() - u'0')) & 0xFFFF;
          item += QChar(static_cast<char16_t>(value));
        } else {
          item += QChar(e);  // \" \' \? \\ and any other
        }
    }
    keep = item.size();
  }
  endItem();
  return items.join(QLatin1Char(','));
}

// A key or group as QSettings writes it: letters, digits and "-_." as they
// are, every other byte of UTF-8 as %XX.
QByteArray EscapedKey(const QString& key) {
  QByteArray out;
  for (const char c : key.toUtf8()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (plain) {
      out += c;
    } else if (c == '/') {
      out += '\\';  // a key below a group
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[(static_cast<unsigned char>(c) >> 4) & 15];
      out += kHex[static_cast<unsigned char>(c) & 15];
    }
  }
  return out;
}

// A value as QSettings writes a text: control characters and a lone
// surrogate (a byte kept by NameFromBytes) as \xHHHH, a hex digit straight
// after such an escape escaped too, the rest in UTF-8; quoted when it holds
// "," ";" or "=", starts or ends with a blank, or is empty.
QByteArray EscapedValue(const QString& text) {
  QByteArray out;
  bool quote = text.isEmpty() || text.startsWith(QLatin1Char(' ')) ||
               text.endsWith(QLatin1Char(' ')) || text.startsWith(QLatin1Char('@'));
  bool escapeDigit = false;
  const auto hex = [&](char16_t unit) {
    out += "\\x" + QByteArray::number(unit, 16);
    escapeDigit = true;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (unit == ',' || unit == ';' || unit == '=') quote = true;
    if (escapeDigit && IsHexDigit(unit)) {
      hex(unit);
      continue;
    }
    escapeDigit = false;
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += text.mid(i, 2).toUtf8();
      ++i;
    } else if (unit == '"' || unit == '\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit < 0x20 || unit == 0x7F || QChar::isSurrogate(unit)) {
      hex(unit);
    } else {
      out += QString(QChar(unit)).toUtf8();
    }
  }
  if (quote) out = '"' + out + '"';
  return out;
}

}  // namespace

TSettingsValues ParseSettings(const QByteArray& text) {
  TSettingsValues values;
  QString group;
  for (const QByteArray& raw : text.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
      continue;
    if (line.startsWith(QLatin1Char('['))) {
      const qsizetype end = line.indexOf(QLatin1Char(']'));
      if (end < 0) continue;
      group = UnescapedKey(line.mid(1, end - 1).trimmed());
      if (group.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) group.clear();
      continue;
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0) continue;
    const QString key = UnescapedKey(line.left(equals).trimmed());
    if (key.isEmpty()) continue;
    values[group.isEmpty() ? key : group + QLatin1Char('/') + key] =
        UnescapedValue(line.mid(equals + 1));
  }
  return values;
}

QByteArray FormatSettings(const TSettingsValues& values) {
  // Each group's keys, the general ones first.
  std::map<QString, std::vector<std::pair<QString, QString>>> groups;
  groups[QString()];
  for (const auto& [key, value] : values) {
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0)
      groups[QString()].emplace_back(key, value);
    else
      groups[key.left(slash)].emplace_back(key.mid(slash + 1), value);
  }
  QByteArray text;
  for (const auto& [group, entries] : groups) {
    if (entries.empty()) continue;
    if (!text.isEmpty()) text += '\n';
    text += '[' + (group.isEmpty() ? QByteArray("General") : EscapedKey(group)) + "]\n";
    for (const auto& [key, value] : entries)
      text += EscapedKey(key) + '=' + EscapedValue(value) + '\n';
  }
  return text;
}

TSettingsRead ReadSettingsFile(const QString& path) {
  TSettingsRead read;
  const std::filesystem::path file = ToPath(path);
  std::error_code ec;
  // A look at what is there (links followed) does not open it.
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    read.Exists = true;
    read.Fault = QString::fromStdString(ec.message());
    return read;
  }
  if (!std::filesystem::exists(status)) {
    // A link that leads nowhere is something there all the same.
    read.Exists = std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec));
    if (read.Exists) read.Fault = QStringLiteral("a link to nothing");
    return read;
  }
  read.Exists = true;
  try {
    TInputFile input(file);
    const std::vector<std::uint8_t> bytes = input.ReadAll(kMaxSettingsBytes);
    read.Values = ParseSettings(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<qsizetype>(bytes.size())));
  } catch (const TInputTooLarge&) {
    read.Fault = QStringLiteral("larger than %1 bytes").arg(kMaxSettingsBytes);
  } catch (const std::exception& e) {
    read.Fault = QString::fromStdString(e.what());
  }
  return read;
}

void WriteSettingsFile(const QString& path, const TSettingsValues& values) {
  std::filesystem::path file = ToPath(path);
  std::error_code ec;
  // A settings file kept elsewhere and linked in stays a link.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) {
    const std::filesystem::path target = std::filesystem::read_symlink(file, ec);
    if (!ec) file = target.is_absolute() ? target : file.parent_path() / target;
  }
  const std::filesystem::path folder = file.parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec)
      throw std::runtime_error("cannot make the folder " + folder.string() + ": " + ec.message());
  }
  const QByteArray text = FormatSettings(values);
  TOutputFile output(file);
  output.Write(text.constData(), static_cast<std::size_t>(text.size()));
  output.Commit();
}

}  // namespace sprconv
