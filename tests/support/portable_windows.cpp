// The Windows forms of unprivileged.h and exfat_folder.h: a test program
// there runs as the user who started it, who is no administrator to drop,
// and mounts no exFAT image.
#include "exfat_folder.h"
#include "unprivileged.h"

namespace sctest {

void HandOverToNobody(const std::filesystem::path&) {}

std::string AsUnprivileged(const std::filesystem::path&,
                           const std::function<std::string()>& check) {
  return check();
}

TExfatFolder::TExfatFolder() : reason_("no exFAT image can be mounted on Windows") {}

TExfatFolder::~TExfatFolder() = default;

}  // namespace sctest
