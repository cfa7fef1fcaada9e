// The window's settings file: an INI file of texts by key, as Qt's QSettings
// writes and reads it ("folder" in [General], "window/geometry" as key
// geometry in [window]), read and written here so that reading never blocks
// and a failed write says why.
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <stdexcept>

namespace sprconv {

// Texts by key; a key's group, if any, before its first "/".
using TSettingsValues = std::map<QString, QString>;

// What reading the settings file gave.
struct TSettingsRead {
  TSettingsValues Values;
  // Why the file was not read, naming the cause ("not a regular file"); empty
  // when it was read or is not there at all.
  QString Fault;
  // Whether a file (or anything else) is at the path.
  bool Exists = false;
};

// The most the settings file may hold; a larger one is refused unread.
inline constexpr qsizetype kMaxSettingsBytes = 1 << 20;

// Reads the settings file at path. Only a regular file is read (links
// followed), opened without blocking, so that a FIFO or a device in its place
// is refused at once, never waited on. A value written as a list (a, b) is
// its items joined by ","; what no line of INI is, is skipped.
TSettingsRead ReadSettingsFile(const QString& path);

// The values parsed from the text of an INI file.
TSettingsValues ParseSettings(const QByteArray& text);
// The text of an INI file holding the values: [General] first, then each
// group, keys in order; a value quoted where it must be, so that QSettings
// and ParseSettings read it back as it was (bytes of a name kept by
// NameFromBytes too).
QByteArray FormatSettings(const TSettingsValues& values);

// Writes the values into the settings file at path, making its folder when
// it is missing: the file appears whole or not at all, and a link is written
// through to what it leads to. Throws std::runtime_error saying what failed
// and why ("cannot create ...: Read-only file system").
void WriteSettingsFile(const QString& path, const TSettingsValues& values);

}  // namespace sprconv
