// A folder of one fuzzing process for the files a target writes and reads
// back, in memory where the system has such a folder (/dev/shm); removed when
// the process ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace scfuzz {

class TWorkFolder {
 public:
  explicit TWorkFolder(const std::string& target) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    path_ = base / (target + "." + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
  }
  ~TWorkFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TWorkFolder(const TWorkFolder&) = delete;
  TWorkFolder& operator=(const TWorkFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace scfuzz
