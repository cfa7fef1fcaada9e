// The window's options as png2spr's: which of png2spr's options the main
// window's controls show and which the options dialog offers, how a text
// read from the settings file is checked, and where that file lives.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/job_options.h"

namespace sprconv {

// The settings key of the folder list's folder (every other key is the long
// name of a png2spr option).
inline constexpr char kFolderKey[] = "folder";

// The settings file: $XDG_CONFIG_HOME/sprite-converter/sprite-converter.conf,
// with ~/.config in place of $XDG_CONFIG_HOME when that is unset, empty or
// not an absolute path.
QString SettingsFilePath();

// Whether the main window's own controls show the option (mode, mask,
// format, underscore, name, origin-x, origin-y, no-rle, shadow).
bool InMainControls(std::string_view name);

// Whether the window offers the option: every setting, and of the others
// those that shape what a batch writes: --frames-from, --join and
// --max-frames (not how png2spr runs and reports on a terminal).
bool WindowOffers(const TOptionSpec& spec);
// Whether the window keeps the option in its settings file: every setting,
// and --frames-from and --max-frames (a join names the files of one batch).
bool WindowKeeps(const TOptionSpec& spec);

// The options of the dialog, in the table's order: every option the window
// offers that the main window's controls do not show.
std::vector<const TOptionSpec*> DialogOptions();

// Whether the text, read for the option from the settings file, can be used
// on its own: a flag takes "true" or "false"; a value what png2spr takes for
// it (and "true" or "false" for one whose value may be left out: given
// alone, or not). What is wrong, in png2spr's words, or nothing. Whether the options fit
// together is settled when a batch starts.
std::optional<std::string> SettingFault(const TOptionSpec& spec, std::string_view text);

// The texts png2spr would be given for the window's texts: a flag that is
// "false" and a value that is empty or the option's default are left out,
// as png2spr's command line would leave them out; an option whose value may
// be left out (--animate) is left out when it is "false" or empty, and given
// alone when it is "true".
TOptionTexts GivenTexts(const TOptionTexts& texts);

}  // namespace sprconv
