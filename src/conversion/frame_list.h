// Frame lists: the JSON files that pixel-art editors and sheet packers
// export beside a sheet, with each frame's rectangle and duration.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conversion/job_options.h"

namespace sprconv {

// The frames of a JSON text: {"frames": [{"frame": {"x", "y", "w", "h"},
// "duration": MS}, ...]}, or "frames" as an object of named frames (taken in
// the file's order). "duration" may be left out (0). Throws TConvertError
// naming fileName and the frame for bad JSON, a missing or wrong field, or
// no frame at all.
std::vector<TFrameRect> ParseFrameList(std::string_view json, const std::string& fileName);

// The same for a file (a regular file of at most 64 MiB).
std::vector<TFrameRect> ReadFrameList(const std::string& fileName);

}  // namespace sprconv
