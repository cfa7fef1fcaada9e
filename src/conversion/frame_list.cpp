#include "conversion/frame_list.h"
#include "io/path_text.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

#include "conversion/convert_error.h"
#include "io/input_file.h"

namespace sprconv {
namespace {

using TJson = nlohmann::ordered_json;

constexpr std::uint64_t kMostListBytes = std::uint64_t{64} << 20;

std::int32_t Field(const TJson& object, const char* key, const std::string& where, std::int64_t low,
                   bool required = true) {
  const auto it = object.find(key);
  if (it == object.end()) {
    if (!required) return 0;
    throw TConvertError(where + " has no \"" + key + "\"");
  }
  if (!it->is_number_integer() && !(it->is_number_float() && it->get<double>() == 0.0))
    throw TConvertError(where + ": \"" + key + "\" is no whole number");
  const std::int64_t value = it->is_number_integer() ? it->get<std::int64_t>() : 0;
  if (value < low || value > std::numeric_limits<std::int32_t>::max())
    throw TConvertError(where + ": \"" + key + "\" is out of range: " + std::to_string(value));
  return static_cast<std::int32_t>(value);
}

TFrameRect RectOf(const TJson& entry, std::string name, const std::string& fileName) {
  const std::string where = fileName + ": frame " + name;
  if (!entry.is_object()) throw TConvertError(where + " is no object");
  const auto frame = entry.find("frame");
  if (frame == entry.end()) throw TConvertError(where + " has no \"frame\"");
  if (!frame->is_object()) throw TConvertError(where + ": \"frame\" is no object");
  TFrameRect rect;
  rect.Left = Field(*frame, "x", where, 0);
  rect.Top = Field(*frame, "y", where, 0);
  rect.Width = Field(*frame, "w", where, 1);
  rect.Height = Field(*frame, "h", where, 1);
  rect.Milliseconds = Field(entry, "duration", where, 0, false);
  rect.Name = std::move(name);
  return rect;
}

}  // namespace

std::vector<TFrameRect> ParseFrameList(std::string_view json, const std::string& fileName) {
  TJson root;
  try {
    root = TJson::parse(json.begin(), json.end());
  } catch (const TJson::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 3: ..."
    std::string what = e.what();
    if (const std::size_t cut = what.find("] "); cut != std::string::npos)
      what = what.substr(cut + 2);
    throw TConvertError(fileName + ": not JSON: " + what);
  }
  const auto frames = root.is_object() ? root.find("frames") : root.end();
  if (!root.is_object() || frames == root.end())
    throw TConvertError(fileName + ": no \"frames\" in it");
  std::vector<TFrameRect> rects;
  if (frames->is_array()) {
    for (std::size_t k = 0; k < frames->size(); ++k)
      rects.push_back(RectOf((*frames)[k], std::to_string(k), fileName));
  } else if (frames->is_object()) {
    std::size_t k = 0;
    for (const auto& [key, entry] : frames->items())
      rects.push_back(RectOf(entry, std::to_string(k++) + " (\"" + key + "\")", fileName));
  } else {
    throw TConvertError(fileName + ": \"frames\" is neither a list nor an object");
  }
  if (rects.empty()) throw TConvertError(fileName + ": \"frames\" lists no frame");
  return rects;
}

std::vector<TFrameRect> ReadFrameList(const std::string& fileName) {
  std::vector<std::uint8_t> bytes;
  try {
    TInputFile file(PathFromText(fileName));
    bytes = file.ReadAll(kMostListBytes);
  } catch (const TInputError& e) {
    throw TConvertError(fileName + ": " + e.what());
  }
  return ParseFrameList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        fileName);
}

}  // namespace sprconv
