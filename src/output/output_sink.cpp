/*
 * Chooses one destination at construction, passes writes to it through a counter that can stop
 * them, and settles the result in Commit.
 */
#include "output/output_sink.h"

namespace sprconv {

void TOutputSink::TCounted::Write(const void* data, std::size_t size) {
  ThrowIfStopped(stopped_);
  out_.Write(data, size);
  bytes_ += size;
}

TOutputSink::TOutputSink(const std::filesystem::path& file, const TOutputRoute& route, bool collect)
    : passOn_(route.Stream), counted_(Target(file, route, collect), route.Stopped) {}

// Runs while counted_ is being initialised, so nowhere_, file_ and collected_ must stay declared
// before it.
TStream& TOutputSink::Target(const std::filesystem::path& file, const TOutputRoute& route,
                             bool collect) {
  if (route.Nowhere) return nowhere_;
  if (route.Stream != nullptr) {
    if (!collect) return *route.Stream;
    return collected_.emplace();
  }
  return file_.emplace(file);
}

std::uint64_t TOutputSink::Commit() {
  if (file_) file_->Commit();
  // collected_ is filled only when route.Stream is set, so passOn_ is not null here.
  if (collected_) passOn_->Write(collected_->Bytes);
  return counted_.Bytes();
}

}  // namespace sprconv
