// Paths between the controls and the file system.
#pragma once

#include <QString>

#include <filesystem>
#include <string_view>

namespace sprconv {

// A path for the file system from a path as the controls show it: the bytes
// of a name read with NameFromBytes come back as they were.
std::filesystem::path ToPath(const QString& path);

// A path as the controls show it (NameFromBytes on POSIX systems): ToPath
// gives it back.
QString FromPath(const std::filesystem::path& path);

// A name as the system's bytes, for the controls: UTF-8 decoded, and each
// byte that is no part of well-formed UTF-8 kept as the lone surrogate
// U+DC80 + byte (which no decoded text holds), so that ToPath gives the same
// bytes back and the name opens the file it came from, not another.
QString NameFromBytes(std::string_view bytes);

// The name as a person is shown it: a name that holds bytes kept by
// NameFromBytes escaped as png2spr escapes names ("bad\377.png"); any other
// as it is.
QString ShownName(const QString& name);

}  // namespace sprconv
