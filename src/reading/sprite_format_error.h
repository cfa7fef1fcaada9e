#pragma once

#include <stdexcept>

namespace sprconv {

// A sprite file that breaks the format; the message says what and where.
class TSpriteFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sprconv
