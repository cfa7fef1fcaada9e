// The options of the tools, declared in tables, and their values as texts.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sprconv {

// One option of a tool, declared once: its --help and command line, and for
// png2spr the window's settings and option dialog, all take it from here.
struct TOptionSpec {
  std::string_view Name;     // the long option without "--", and the settings key
  std::string_view Short;    // the short option without "-"; "" for none
  std::string_view Group;    // the heading it stands under in --help
  std::string_view Value;    // what it takes, as --help names it; "" for a flag
  std::string_view Default;  // the value when it is not given, as --help shows it
  std::string_view Help;
  // What a person is shown for it ("Colour key"), where the window offers
  // it; the long name stays its key.
  std::string_view Label = {};
  // Whether it shapes the conversion, so that the window offers it and
  // keeps it between runs (not so: how png2spr runs and reports).
  bool Setting = false;
  // The value may be left out ("--animate" alone): on the command line it is
  // then taken only from the next word when that starts with a digit, or
  // after "=". Given without one, its text is "".
  bool OptionalValue = false;
};

// Option values by long name, as typed; "true" or "false" for a flag.
using TOptionTexts = std::map<std::string, std::string, std::less<>>;

// The option's value: as given, else its default in specs.
std::string_view OptionText(const TOptionTexts& texts, std::span<const TOptionSpec> specs,
                            std::string_view name);
// Whether a flag was given (and not as "false").
bool OptionGiven(const TOptionTexts& texts, std::string_view name);

// The text of an exception for a user: its message, with a hint to
// --max-pixels for an image above the pixel limit, and "out of memory" for
// a failed allocation.
std::string MessageOf(const std::exception& e);

// --max-pixels: the limit on the pixels of one image, from 1 to 2^32, into
// limit; what is wrong, or nothing.
std::optional<std::string> SettleMaxPixels(std::string_view text, std::uint64_t& limit);

}  // namespace sprconv
