// Where an output's bytes go: its file (appearing whole or not at all), a
// stream the caller gives instead (standard output), or nowhere (a dry
// run, which only counts them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "io/stop.h"
#include "output/output_file.h"
#include "output/stream.h"

namespace sprconv {

// Where the outputs of a job go instead of their files, if anywhere.
struct TOutputRoute {
  // When set, every output goes here instead of into its file.
  TStream* Stream = nullptr;
  // Nothing is written, only counted (a dry run).
  bool Nowhere = false;
  // Asked before every write: TStopped is thrown, and a file being written
  // is abandoned (its temporary file removed).
  TStopCheck Stopped;
};

class TOutputSink {
 public:
  // collect: the bytes bound for the route's stream are collected and
  // passed on whole at Commit (an output of several sprites, one of which
  // may still fail to build, must not leave the ones before it on the
  // stream as if they were the whole output).
  TOutputSink(const std::filesystem::path& file, const TOutputRoute& route, bool collect = false);
  TOutputSink(const TOutputSink&) = delete;
  TOutputSink& operator=(const TOutputSink&) = delete;

  TStream& Stream() { return counted_; }
  // The file appears (or the collected bytes go on); returns the bytes
  // written. Without Commit nothing appears: the file's temporary file is
  // removed when the sink goes.
  std::uint64_t Commit();

 private:
  // Passes writes on, but first throws TStopped when asked to stop, and
  // counts them.
  class TCounted final : public TStream {
   public:
    TCounted(TStream& out, TStopCheck stopped) : out_(out), stopped_(std::move(stopped)) {}
    using TStream::Write;
    void Write(const void* data, std::size_t size) override;
    std::uint64_t Bytes() const { return bytes_; }

   private:
    TStream& out_;
    TStopCheck stopped_;
    std::uint64_t bytes_ = 0;
  };
  // Takes every byte and keeps none.
  class TNowhere final : public TStream {
   public:
    using TStream::Write;
    void Write(const void*, std::size_t) override {}
  };

  TStream& Target(const std::filesystem::path& file, const TOutputRoute& route, bool collect);

  TNowhere nowhere_;
  std::optional<TOutputFile> file_;
  std::optional<TMemoryStream> collected_;
  TStream* passOn_;
  TCounted counted_;
};

}  // namespace sprconv
