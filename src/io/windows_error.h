// Windows only: the system's error codes (GetLastError) as std::error_code,
// with the C library's message where it has one for the error (the same
// words as on other systems), else the system's own, in UTF-8.
#pragma once

#include <string>
#include <system_error>

namespace sprconv {

const std::error_category& WindowsCategory();

// The last error of this thread.
std::error_code LastWindowsError();

}  // namespace sprconv
