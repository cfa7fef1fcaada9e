#include "option_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>
#include <array>

namespace sprconv {
namespace {

constexpr std::array<std::string_view, 9> kMainControls = {
    "mode", "mask", "format", "underscore", "name", "origin-x", "origin-y", "no-rle", "shadow"};

}  // namespace

QString SettingsFilePath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || QFileInfo(base).isRelative())
    base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/sprite-converter/sprite-converter.conf");
}

bool InMainControls(std::string_view name) {
  return std::find(kMainControls.begin(), kMainControls.end(), name) != kMainControls.end();
}

bool WindowKeeps(const TOptionSpec& spec) {
  return spec.Setting || spec.Name == "frames-from" || spec.Name == "max-frames";
}

bool WindowOffers(const TOptionSpec& spec) {
  return WindowKeeps(spec) || spec.Name == "join";
}

std::vector<const TOptionSpec*> DialogOptions() {
  std::vector<const TOptionSpec*> options;
  for (const TOptionSpec& spec : OptionSpecs())
    if (WindowOffers(spec) && !InMainControls(spec.Name)) options.push_back(&spec);
  return options;
}

std::optional<std::string> SettingFault(const TOptionSpec& spec, std::string_view text) {
  // One whose value may be left out: given alone, or not (an empty text
  // too: the window wrote every option so once).
  if (spec.OptionalValue && (text == "true" || text == "false" || text.empty()))
    return std::nullopt;
  if (spec.Value.empty()) {
    if (text == "true" || text == "false") return std::nullopt;
    return "--" + std::string(spec.Name) + " is a flag: true or false, not " + std::string(text);
  }
  // png2spr's words for a value it cannot read end in "not VALUE"; any other
  // refusal of the option given alone is about what it needs besides (such
  // as --animate without --frames), which the other settings may give.
  TOptionTexts alone;
  alone.emplace(std::string(spec.Name), std::string(text));
  TJobOptions job;
  const std::optional<std::string> fault = SettleJobOptions(alone, job);
  if (fault && fault->ends_with("not " + std::string(text))) return fault;
  return std::nullopt;
}

TOptionTexts GivenTexts(const TOptionTexts& texts) {
  TOptionTexts given;
  for (const auto& [name, text] : texts) {
    const TOptionSpec* spec = FindOption(name);
    if (spec == nullptr) continue;
    const bool left = spec->Value.empty()   ? text == "false"
                      : spec->OptionalValue ? text == "false" || text.empty()
                                            : text.empty() || text == spec->Default;
    if (left) continue;
    // Given alone.
    if (spec->OptionalValue && text == "true") {
      given.emplace(name, std::string());
      continue;
    }
    given.emplace(name, text);
  }
  return given;
}

}  // namespace sprconv
