// Decodes PNG files (and GIF files, named *.gif: each frame composited as
// shown) and does nothing else: the floor a png2spr run over the same files
// is compared with.
//   sc_decode_only [-j N] FILE...
// N threads (default 1) take the next file as they come free, like png2spr's
// batch. Prints nothing; exit status 1 when a file fails to decode.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "decode_floor.h"

int main(int argc, char** argv) {
  unsigned jobs = 1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc)
      jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    else
      files.emplace_back(argv[i]);
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) {
      try {
        if (files[i].size() > 4 && files[i].compare(files[i].size() - 4, 4, ".gif") == 0)
          scbench::DecodeGifFile(files[i]);
        else
          scbench::DecodeFile(files[i]);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        failed = true;
      }
    }
  };
  {
    std::vector<std::jthread> threads;
    for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
  }
  return failed ? 1 : 0;
}
