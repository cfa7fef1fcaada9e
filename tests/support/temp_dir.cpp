/*
 * Each platform has its own pair: the constructor sets path_ only once the folder exists, and the
 * destructor deletes by path_, dropping errors because a destructor must not throw.
 */
#include "temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace sctest {

#ifdef _WIN32

TTempDir::TTempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("sctest-" + std::to_string(random()));
    // False means the name is already taken, so another number is tried; other errors throw at
    // once.
    if (std::filesystem::create_directory(path)) {
      path_ = path;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

#else

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sctest-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in pattern itself.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // Tests make folders read-only; give the write bits back so all of it goes.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // This comes before the increment, which opens the folder to walk into it.
    if (it->is_directory(ec)) chmod(it->path().c_str(), 0700);
  }
  chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ec);
}

#endif

}  // namespace sctest
