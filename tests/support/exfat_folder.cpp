/*
 * Makes an exFAT folder in stages: an image file, a file system on it, a loop device for it, then
 * a FUSE mount. Each stage needs the one before, so the first failure is kept in reason_ and ends
 * the constructor. device_ and mounted_ record how far it got, and the destructor undoes just
 * those stages.
 */
#include "exfat_folder.h"

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace sctest {
namespace {

// The program of that name on PATH or in the system's folders, which a
// user's PATH may leave out.
std::filesystem::path SystemProgram(const std::string& name) {
  if (std::filesystem::path found = FindProgram(name); !found.empty()) return found;
  for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

// mount_ is built from dir_, which works because dir_ is declared first in the class.
TExfatFolder::TExfatFolder() : mount_(dir_ / "sd") {
  if (::geteuid() != 0) {
    reason_ = "a loop device and a FUSE mount need root";
    return;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    reason_ = "no /dev/fuse";
    return;
  }
  const std::filesystem::path mkfs = SystemProgram("mkfs.exfat");
  const std::filesystem::path mount = SystemProgram("mount.exfat-fuse");
  const std::filesystem::path losetup = SystemProgram("losetup");
  if (mkfs.empty() || mount.empty() || losetup.empty()) {
    reason_ = "mkfs.exfat, mount.exfat-fuse or losetup is missing (exfatprogs, exfat-fuse)";
    return;
  }
  const std::filesystem::path image = dir_ / "sd.img";
  {
    std::ofstream file(image, std::ios::binary);
    // Writing only the last byte gives the file its full size, 16 << 20 = 16777216 bytes, without
    // writing the rest.
    file.seekp((16 << 20) - 1);
    file.put('\0');
  }
  std::filesystem::create_directory(mount_);
  auto run = [&](const std::filesystem::path& program, const std::vector<std::string>& args,
                 const char* what) {
    TProcessResult result = RunProcess(program, args, dir_.Path());
    if (result.ExitCode != 0 && reason_.empty())
      reason_ = std::string(what) + " failed: " + Trimmed(result.Err);
    return result;
  };
  run(mkfs, {image.string()}, "mkfs.exfat");
  if (!reason_.empty()) return;
  // losetup prints the device's name with a line feed, which must go before the name can serve as
  // an argument.
  device_ = Trimmed(run(losetup, {"-f", "--show", image.string()}, "losetup").Out);
  if (!reason_.empty()) {
    // An empty device_ tells the destructor that there is nothing to detach.
    device_.clear();
    return;
  }
  run(mount, {device_, mount_.string()}, "mount.exfat-fuse");
  // If mounting fails, device_ stays set, so the loop device is still freed.
  mounted_ = reason_.empty();
}

TExfatFolder::~TExfatFolder() {
  // Unmounting comes before detaching, since the mount uses the device. When the plain umount
  // fails, as on a busy folder, -l detaches the mount point at once.
  if (mounted_) {
    const std::filesystem::path umount = SystemProgram("umount");
    if (RunProcess(umount, {mount_.string()}, dir_.Path()).ExitCode != 0)
      RunProcess(umount, {"-l", mount_.string()}, dir_.Path());
  }
  if (!device_.empty()) RunProcess(SystemProgram("losetup"), {"-d", device_}, dir_.Path());
}

}  // namespace sctest
