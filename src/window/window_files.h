// Paths between the controls and the file system, and the check that keeps
// the window away from anything but plain files.
#pragma once

#include <QString>

#include <filesystem>

namespace sprconv {

// A path for the file system from a path as the controls show it.
std::filesystem::path ToPath(const QString& path);

// Throws std::runtime_error unless path names a regular file, after following
// links: a folder, a FIFO, a socket or a device is refused by its kind, before
// anything opens it, since opening a FIFO waits for a writer and a device
// such as /dev/zero never ends. A missing or unreachable file gives the same
// "cannot open: <reason>" that loading it would.
void RequireRegularFile(const std::filesystem::path& path);

}  // namespace sprconv
