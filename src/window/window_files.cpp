#include "window_files.h"

#include <sys/stat.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sprconv {

std::filesystem::path ToPath(const QString& path) {
#ifdef _WIN32
  return std::filesystem::path(path.toStdWString());
#else
  const QByteArray bytes = QFile::encodeName(path);
  return std::filesystem::path(
      std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
#endif
}

void RequireRegularFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    throw std::runtime_error(std::string("cannot open: ") + std::strerror(err));
  }
  if (S_ISREG(st.st_mode)) return;
  if (S_ISDIR(st.st_mode)) throw std::runtime_error("cannot read: Is a directory");
  const char* kind = S_ISFIFO(st.st_mode)                         ? "a FIFO"
                     : S_ISSOCK(st.st_mode)                       ? "a socket"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                  : "a special file";
  throw std::runtime_error(std::string("not a regular file: ") + kind);
}

}  // namespace sprconv
