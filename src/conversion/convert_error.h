#pragma once

#include <stdexcept>

namespace sprconv {

// An input that cannot be converted; the message is meant for the user.
class TConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sprconv
