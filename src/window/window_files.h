// Paths between the controls and the file system.
#pragma once

#include <QString>

#include <filesystem>

namespace sprconv {

// A path for the file system from a path as the controls show it.
std::filesystem::path ToPath(const QString& path);

}  // namespace sprconv
