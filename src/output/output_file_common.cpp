// What both sides of output/output_file.h share: the temporary file's name
// and the buffer in front of the file.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "io/path_text.h"
#include "io/system.h"
#include "output/output_file.h"

namespace sprconv {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// Eight letters or digits for a temporary name, different on every call in
// this process and unlikely to repeat in another (the name is created
// exclusively, so a clash only costs another try).
std::string TempSuffix() {
  static std::atomic<std::uint64_t> counter{
      (ProcessId() << 32) ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  std::uint64_t x = counter.fetch_add(0x9E3779B97F4A7C15ull);  // splitmix64
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  static constexpr char kDigits[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(8, 'x');
  for (char& c : suffix) {
    c = kDigits[x % 62];
    x /= 62;
  }
  return suffix;
}

}  // namespace

std::filesystem::path TOutputFile::Folder() const {
  return target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
}

// A short name in the target's folder, not made from the target's name, which
// may be as long as a name can be: ".sc-" and eight letters or digits.
std::string TOutputFile::TempName() const {
  std::string name = PathText(Folder() / ".sc-");
  name.append(TempSuffix());
  return name;
}

TOutputFile::~TOutputFile() {
  if (!committed_) Discard();
}

void TOutputFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) throw std::logic_error("write to a closed output file");
  const auto* p = static_cast<const std::uint8_t*>(data);
  written_ += size;
  if (buffer_.size() + size > kBufferSize) Flush();
  if (size >= kBufferSize) {
    WriteAll(p, size);  // large blocks go straight to the file
    return;
  }
  buffer_.insert(buffer_.end(), p, p + size);
}

void TOutputFile::Flush() {
  WriteAll(buffer_.data(), buffer_.size());
  buffer_.clear();
}

}  // namespace sprconv
