// Work abandoned on request: a signal that stops a batch, or a cancel.
#pragma once

#include <exception>
#include <functional>

namespace sprconv {

// Thrown where work stops because it was asked to; the file it belonged to is
// left unfinished (and unreported), not failed.
class TStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "stopped"; }
};

// Says whether work should stop; empty: never.
using TStopCheck = std::function<bool()>;

inline void ThrowIfStopped(const TStopCheck& stopped) {
  if (stopped && stopped()) throw TStopped();
}

}  // namespace sprconv
