// The window's state out of its widgets: every option of png2spr that the
// window keeps, as text by long name with the table's default, and what the
// window keeps of itself (its folder, size and place). Read from the
// settings file at start, written at every change, turned into the job's
// options through png2spr's table; a change is signalled, and the form, the
// options dialog, the preview and the batch follow it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/job_options.h"
#include "settings_file.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// The keys of what the window keeps of itself, beside png2spr's options.
inline constexpr char kGeometryKey[] = "window/geometry";  // size and place (base64)
inline constexpr char kSplitKey[] = "window/split";        // "W,W": folder column, file list
inline constexpr char kAskReplaceKey[] = "window/ask-before-replacing";  // true or false
inline constexpr char kFrameGridKey[] = "window/frame-grid";             // true or false

class TWindowOptions : public QObject {
  Q_OBJECT

 public:
  explicit TWindowOptions(QObject* parent = nullptr);
  // Waits for the last write of the settings file.
  ~TWindowOptions() override;

  // The text of an option png2spr has (by its long name): as set, else the
  // table's default ("false" for a flag). An option whose value may be left
  // out is "false" when it is not given and "true" when it is given alone
  // (--animate: the inputs' own durations).
  std::string Text(std::string_view name) const;
  // Whether a flag is set ("true").
  bool Flag(std::string_view name) const { return Text(name) == "true"; }
  // Sets an option's text; Changed(name) and a write of the settings when
  // it differs from what it was.
  void Set(std::string_view name, const std::string& text);
  // Sets several at once.
  void SetTexts(const TOptionTexts& texts);
  // Every option the window offers (WindowOffers), as set or by default.
  TOptionTexts Texts() const;

  // What the window keeps of itself by key (kFolderKey, kGeometryKey ...);
  // null when it has none.
  QString Value(const QString& key) const;
  void SetValue(const QString& key, const QString& value);
  // A true-or-false value of the window's own, with its default.
  bool WindowFlag(const QString& key, bool byDefault) const;

  // Settles the options into job as png2spr settles its command line, with
  // the window's own readings: a blank origin is the centre, and the shadow
  // counts with the alpha mask only (which alone offers it). png2spr's
  // words for what does not fit together, or nothing. framesOfTheirOwn as
  // for SettleJobOptions: the inputs are GIFs, which bring their own frames.
  std::optional<std::string> JobOptions(TJobOptions& job, bool framesOfTheirOwn = false) const;
  // The options of one conversion, for the preview: the job's, or while the
  // options do not fit together, those that the main controls give.
  TConvertOptions ConvertOptions() const;

  // Reads the settings file (SettingsFilePath unless given), with Changed
  // for every value taken. What cannot be used is left out with a note; a file that is not a
  // regular file or cannot be read is not read (and never opened so that it could block), with a
  // note, and the settings are then not written this session.
  void Load(const QString& path = {});
  // The settings file.
  const QString& Path() const { return path_; }
  // What was ignored in the settings file, one note each, naming the key.
  const QStringList& Notes() const { return notes_; }
  // Why the settings file could not be written last, naming the file and
  // the cause; empty after a write that succeeded.
  QString SaveFault() const;
  // Waits until every change is in the settings file (or has failed).
  void WaitForSaved();

  // Whether a text read for an option from the settings file can be used:
  // what is wrong with it, or nothing.
  static std::optional<QString> LoadFault(std::string_view name, const QString& text);

 signals:
  // An option (by long name) or a value of the window's own (by key) changed.
  void Changed(const QString& name);
  // The settings file could not be written, said once until a write
  // succeeds again: the message names the file and the cause.
  void SaveFailed(const QString& message);

 private:
  void Note(const QString& note);
  void ScheduleSave();
  void Save();
  void SaveDone(const QString& fault);

  TOptionTexts texts_;      // what is set of png2spr's options
  TSettingsValues window_;  // the window's own values by key
  QString path_;
  QStringList notes_;
  bool saving_ = true;  // false: the settings file is not written this session
  bool saveScheduled_ = false;
  bool faultSaid_ = false;
  mutable std::mutex faultLock_;
  QString saveFault_;
  // The writes, one at a time and in order; each knows whether a newer one
  // is waiting, and then leaves the writing to it.
  QThreadPool saver_;
  std::atomic<std::uint64_t> newestSave_{0};
};

}  // namespace sprconv
