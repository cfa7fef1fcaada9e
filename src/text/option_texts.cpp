/*
 * Finds an option's text, typed or default, and words exceptions and a bad pixel limit as messages
 * for the user.
 */
#include "text/option_texts.h"

#include <algorithm>
#include <new>

#include "sprite/pixel_limit.h"
#include "text/numbers.h"

namespace sprconv {

std::string_view OptionText(const TOptionTexts& texts, std::span<const TOptionSpec> specs,
                            std::string_view name) {
  // A given text wins even when it is empty; the view returned then points into texts and must not
  // outlive that entry.
  if (const auto it = texts.find(name); it != texts.end()) return it->second;
  const auto spec = std::find_if(specs.begin(), specs.end(),
                                 [&](const TOptionSpec& s) { return s.Name == name; });
  return spec != specs.end() ? spec->Default : std::string_view();
}

bool OptionGiven(const TOptionTexts& texts, std::string_view name) {
  const auto it = texts.find(name);
  return it != texts.end() && it->second != "false";
}

std::string MessageOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "out of memory";
  std::string text = e.what();
  // TPixelLimitExceeded is no std::exception, so this casts across to a sibling base of the thrown
  // object.
  if (dynamic_cast<const TPixelLimitExceeded*>(&e) != nullptr)
    text += "; --max-pixels N raises the limit";
  return text;
}

std::optional<std::string> SettleMaxPixels(std::string_view text, std::uint64_t& limit) {
  const auto value = WholeNumber(text, 1, std::uint64_t{1} << 32);
  if (!value)
    return "--max-pixels must be a whole number from 1 to 4294967296, not " + std::string(text);
  // Reached only with a valid number; on an error limit keeps its old value.
  limit = *value;
  return std::nullopt;
}

}  // namespace sprconv
