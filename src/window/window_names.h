// The names the window goes by.
#pragma once

#include "version.h"

namespace sprconv {

// The name the desktop shows for the running program.
inline constexpr char kApplicationTitle[] = "SMSQ/E sprite converter";
// The window's title: the version and a short notice.
inline constexpr char kWindowTitle[] =
    "SMSQ/E sprite converter v" SC_VERSION_TEXT " \u2014 images to SMSQ/E sprites";

}  // namespace sprconv
