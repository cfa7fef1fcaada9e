// Windows only: the system's error codes (GetLastError) as std::error_code,
// with the system's own message in UTF-8.
#pragma once

#include <string>
#include <system_error>

namespace sprconv {

const std::error_category& WindowsCategory();

// The last error of this thread.
std::error_code LastWindowsError();

}  // namespace sprconv
