/*
 * Keeps png2spr's option texts and the window's own values in two maps, and carries them to and
 * from the settings file. A setter that changes something emits Changed and queues a save; the
 * save copies both maps and hands the copy to a one-thread pool, which reports back through a
 * queued call. Load must run before changes can be saved, as it sets the path, and it turns saving
 * off when the file cannot be read. For a conversion the texts are settled into job options, with
 * a simpler reading for the preview when they do not fit together.
 */
#include "window_options.h"

#include <QFileInfo>
#include <QMetaObject>

#include <cstdio>
#include <exception>
#include <utility>

#include "conversion/convert_file.h"
#include "edit_validators.h"
#include "option_settings.h"
#include "text/numbers.h"
#include "text/utf8_text.h"

namespace sprconv {
namespace {

QString QStringOf(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsFlagText(const QString& text) {
  return text == QLatin1String("true") || text == QLatin1String("false");
}

// What the window keeps of itself, and whether a text read for it can be
// used: what is wrong with it, or nothing.
std::optional<QString> WindowValueFault(const QString& key, const QString& text) {
  if (key == QLatin1String(kAskReplaceKey) || key == QLatin1String(kFrameGridKey)) {
    if (IsFlagText(text)) return std::nullopt;
    return QStringLiteral("true or false");
  }
  if (key == QLatin1String(kGeometryKey)) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty text decodes without an error, so the result is tested for being empty too.
    if (decoded && !decoded.decoded.isEmpty()) return std::nullopt;
    return QStringLiteral("no size and place");
  }
  if (key == QLatin1String(kSplitKey)) {
    const QStringList parts = text.split(QLatin1Char(','));
    // "300,700" passes; "300", "300,-1" and "300,700,20" do not.
    bool ok = parts.size() == 2;
    for (const QString& part : parts) {
      bool number = false;
      const int value = part.toInt(&number);
      ok = ok && number && value >= 0;
    }
    if (ok) return std::nullopt;
    return QStringLiteral("two widths in pixels, W,W");
  }
  return QStringLiteral("no setting of that name");
}

}  // namespace

TWindowOptions::TWindowOptions(QObject* parent) : QObject(parent) {
  // With one thread an older snapshot cannot be written after a newer one.
  saver_.setMaxThreadCount(1);
}

TWindowOptions::~TWindowOptions() {
  // The pool's tasks use this object's lock and fault text, so they must end before the members
  // are destroyed.
  WaitForSaved();
}

std::string TWindowOptions::Text(std::string_view name) const {
  // A flag not set is off, and so is an option whose value may be left out
  // (--animate alone is "").
  if (const TOptionSpec* spec = FindOption(name);
      spec != nullptr && (spec->Value.empty() || spec->OptionalValue) && !texts_.contains(name))
    return "false";
  return std::string(OptionText(texts_, OptionSpecs(), name));
}

void TWindowOptions::Set(std::string_view name, const std::string& text) {
  // The comparison is with the text in effect, so setting an unset option to its default stores
  // nothing and asks for no write. A listener that sets the same text again from Changed stops
  // here as well.
  if (Text(name) == text) return;
  texts_[std::string(name)] = text;
  emit Changed(QStringOf(name));
  ScheduleSave();
}

void TWindowOptions::SetTexts(const TOptionTexts& texts) {
  for (const auto& [name, text] : texts) Set(name, text);
}

TOptionTexts TWindowOptions::Texts() const {
  TOptionTexts texts;
  for (const TOptionSpec& spec : OptionSpecs())
    if (WindowOffers(spec)) texts.emplace(std::string(spec.Name), Text(spec.Name));
  return texts;
}

QString TWindowOptions::Value(const QString& key) const {
  const auto it = window_.find(key);
  return it != window_.end() ? it->second : QString();
}

void TWindowOptions::SetValue(const QString& key, const QString& value) {
  const auto it = window_.find(key);
  // Unlike Set, this compares with the stored entry itself, so the first value given for a key is
  // stored and signalled even when it is empty.
  if (it != window_.end() && it->second == value) return;
  window_[key] = value;
  emit Changed(key);
  ScheduleSave();
}

bool TWindowOptions::WindowFlag(const QString& key, bool byDefault) const {
  const QString value = Value(key);
  return value.isNull() ? byDefault : value == QLatin1String("true");
}

std::optional<std::string> TWindowOptions::JobOptions(TJobOptions& job,
                                                      bool framesOfTheirOwn) const {
  TOptionTexts texts = Texts();
  // These readings change the local copy alone: a blank origin stays blank in texts_, and a shadow
  // that is set counts again once the mask is back to alpha.
  for (const char* name : {"origin-x", "origin-y"})
    if (QStringOf(texts[name]).trimmed().isEmpty()) texts[name] = "-1";
  if (texts["mask"] != "alpha") texts["shadow"] = "false";
  return SettleJobOptions(GivenTexts(texts), job, framesOfTheirOwn);
}

TConvertOptions TWindowOptions::ConvertOptions() const {
  // No text returned means that the options fit. Otherwise the job, perhaps settled only in part,
  // goes out of scope and is not used below.
  if (TJobOptions job; !JobOptions(job)) return job.Convert;
  // The main controls' options alone, each read as the conversion reads it.
  TConvertOptions options;
  const std::string mode = Text("mode");
  // Any text but "16" and "64" gives cm32, so the preview has a mode whatever the option holds.
  options.ColourMode = mode == "16" ? cm16 : mode == "64" ? cm64 : cm32;
  options.Binary = Text("format") != "asm";
  options.UnderscoreSeparator = Flag("underscore");
  options.MaskMode = MaskModeOf(Text("mask")).value_or(mmAlpha);
  options.SpriteName = Text("name");
  const TOrigin origin = ParseOriginTexts(Text("origin-x"), Text("origin-y"));
  options.OriginX = origin.X;
  options.OriginY = origin.Y;
  options.RLE = !Flag("no-rle");
  options.Shadow = options.MaskMode == mmAlpha && Flag("shadow");
  return options;
}

std::optional<QString> TWindowOptions::LoadFault(std::string_view name, const QString& text) {
  const TOptionSpec* spec = FindOption(name);
  if (spec == nullptr || !WindowKeeps(*spec)) return QStringLiteral("no setting of that name");
  // The edits' texts are taken as the edits take what is typed.
  if (name == "origin-x" || name == "origin-y" || name == "name") {
    // validate takes its text by reference and may change it, hence the copy. Only Acceptable
    // counts: a text that is merely the beginning of a valid one is refused.
    QString copy = text;
    int position = 0;
    const bool valid = name == "name"
                           ? TLabelValidator().validate(copy, position) == QValidator::Acceptable
                           : TOriginValidator().validate(copy, position) == QValidator::Acceptable;
    if (valid) return std::nullopt;
    return name == "name" ? QStringLiteral("no valid label")
                          : QStringLiteral("no whole number, decimal or hexadecimal");
  }
  if (const auto fault = SettingFault(*spec, text.toStdString()))
    return QString::fromStdString(*fault);
  return std::nullopt;
}

void TWindowOptions::Load(const QString& path) {
  path_ = path.isEmpty() ? SettingsFilePath() : path;
  const TSettingsRead read = ReadSettingsFile(path_);
  // A file that is not there gives no fault, so a first start goes on with the defaults and saving
  // stays on.
  if (!read.Fault.isEmpty()) {
    // What is there is left as it is: the session keeps its settings to
    // itself.
    saving_ = false;
    Note(QStringLiteral("%1: %2: ignored, so the defaults are used and changes are not saved")
             .arg(path_, read.Fault));
    return;
  }
  // Values go straight into the maps, not through the setters, so loading itself asks for no save.
  // An entry that is refused reaches neither map, and the next save therefore does not carry its
  // text over.
  for (const auto& [key, text] : read.Values) {
    const auto ignored = [&](const QString& why) {
      Note(QStringLiteral("%1: %2=%3 ignored: %4").arg(path_, key, text, why));
    };
    if (key == QLatin1String(kFolderKey)) {
      if (!QFileInfo(text).isDir()) {
        ignored(QStringLiteral("no such folder"));
      } else {
        window_[key] = text;
        emit Changed(key);
      }
      continue;
    }
    if (key.startsWith(QLatin1String("window/"))) {
      if (const auto fault = WindowValueFault(key, text)) {
        ignored(*fault);
      } else {
        window_[key] = text;
        emit Changed(key);
      }
      continue;
    }
    const std::string name = key.toStdString();
    // The mode's number is dereferenced below without a test, so this check has to come first.
    if (const auto fault = LoadFault(name, text)) {
      ignored(*fault);
      continue;
    }
    // The mode as the controls name it (a 016 would show no button).
    texts_[name] = name == "mode" ? std::to_string(*WholeNumber(text.toStdString(), 16, 64))
                                  : text.toStdString();
    emit Changed(key);
  }
}

QString TWindowOptions::SaveFault() const {
  // The pool's thread writes saveFault_, so reading it takes the lock.
  const std::lock_guard lock(faultLock_);
  return saveFault_;
}

void TWindowOptions::Note(const QString& note) {
  notes_ << note;
  std::fprintf(stderr, "sprite-converter: %s\n", EscapedText(note.toStdString()).c_str());
}

void TWindowOptions::ScheduleSave() {
  // Nothing is queued while saving is off, while a save is already waiting, or before Load has set
  // the path.
  if (!saving_ || saveScheduled_ || path_.isEmpty()) return;
  // The changes of one event are written together, once it is handled.
  saveScheduled_ = true;
  QMetaObject::invokeMethod(this, &TWindowOptions::Save, Qt::QueuedConnection);
}

void TWindowOptions::Save() {
  saveScheduled_ = false;
  // The task gets its own copy of the values and the path, so the maps can change during the write
  // without a lock.
  TSettingsValues values = window_;
  for (const auto& [name, text] : Texts())
    if (WindowKeeps(*FindOption(name))) values[QString::fromStdString(name)] = QStringOf(text);
  // If saves 2 and 3 are queued while 1 is being written, 2 finds the newest number to be 3 and
  // returns, and 3 writes the latest values.
  const std::uint64_t number = ++newestSave_;
  saver_.start([this, number, path = path_, values = std::move(values)] {
    // A newer write holds everything this one would.
    if (newestSave_ != number) return;
    QString fault;
    try {
      WriteSettingsFile(path, values);
    } catch (const std::exception& e) {
      fault = QString::fromStdString(EscapedText(e.what()));
    }
    {
      // Held for the assignment only, not during the write, so SaveFault does not wait for the
      // disk.
      const std::lock_guard lock(faultLock_);
      saveFault_ = fault;
    }
    // faultSaid_ has no lock, so it is left to this object's own thread, where SaveFailed is then
    // emitted too.
    QMetaObject::invokeMethod(
        this, [this, fault] { SaveDone(fault); }, Qt::QueuedConnection);
  });
}

void TWindowOptions::SaveDone(const QString& fault) {
  if (fault.isEmpty()) {
    faultSaid_ = false;
    return;
  }
  // Two failures, a success and another failure give two messages: one for the first failure and
  // one for the last.
  if (faultSaid_) return;
  faultSaid_ = true;
  emit SaveFailed(QStringLiteral("The settings cannot be saved: %1. They stay in effect until "
                                 "the window is closed.")
                      .arg(fault));
}

void TWindowOptions::WaitForSaved() {
  // A write asked for in this event is started first.
  if (saveScheduled_) Save();
  // From here on SaveFault tells how the last write went, but SaveDone, and with it SaveFailed,
  // still waits for the event loop.
  saver_.waitForDone();
}

}  // namespace sprconv
