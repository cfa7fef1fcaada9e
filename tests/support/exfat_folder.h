// A folder on an exFAT file system, as on an SD card: names compared without
// regard to case (and, through FUSE, one file numbered anew for each
// spelling), no hard links. Made from a small image on a loop device,
// mounted through FUSE, which needs root, /dev/fuse and the Debian packages
// exfatprogs and exfat-fuse; where any of it is missing, Reason() says what.
#pragma once

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace sctest {

class TExfatFolder {
 public:
  TExfatFolder();
  // Unmounts and frees the loop device.
  ~TExfatFolder();
  TExfatFolder(const TExfatFolder&) = delete;
  TExfatFolder& operator=(const TExfatFolder&) = delete;

  // Empty when the folder is there; else why not, for GTEST_SKIP().
  const std::string& Reason() const { return reason_; }
  const std::filesystem::path& Path() const { return mount_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return mount_ / name; }

 private:
  TTempDir dir_;
  std::filesystem::path mount_;
  std::string device_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace sctest
