// Helpers shared by the window's tests: paths between Qt and the file system,
// and the main window pointed at a folder of fixtures.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QListWidgetItem>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtGlobal>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "files.h"
#include "main_form.h"
#include "png_builder.h"
#include "temp_dir.h"

namespace sctest {

inline QString ToQString(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// A settings folder of its own ($XDG_CONFIG_HOME) for the windows made while
// it lives, with the given settings file, or none; the variable as it was
// afterwards.
class TSettingsHome {
 public:
  explicit TSettingsHome(const QByteArray& file = {})
      : old_(qgetenv("XDG_CONFIG_HOME")), had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ToQString(dir_.Path())));
    if (!file.isNull()) {
      std::filesystem::create_directories(File().parent_path());
      WriteFile(File(), std::vector<std::uint8_t>(file.begin(), file.end()));
    }
  }
  ~TSettingsHome() {
    if (had_)
      qputenv("XDG_CONFIG_HOME", old_);
    else
      qunsetenv("XDG_CONFIG_HOME");
  }
  TSettingsHome(const TSettingsHome&) = delete;
  TSettingsHome& operator=(const TSettingsHome&) = delete;

  std::filesystem::path File() const { return dir_ / "sprite-converter" / "sprite-converter.conf"; }
  // The value the file holds for key now, as its text; null when it has none.
  QString Value(const QString& key) const {
    QSettings settings(ToQString(File()), QSettings::IniFormat);
    const QVariant value = settings.value(key);
    if (!value.isValid()) return {};
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                    : value.toString();
  }

 private:
  TTempDir dir_;
  QByteArray old_;
  bool had_;
};

// Shows the main window on a settings file of its own that holds lines and
// points the window at folder; settings keeps that file while the window
// lives. Null when the window does not become active.
[[nodiscard]] inline std::unique_ptr<sprconv::TForm1> ShowFormIn(
    const std::filesystem::path& folder, const QStringList& lines,
    std::unique_ptr<TSettingsHome>& settings) {
  QStringList all = lines;
  all << "folder=" + ToQString(folder);
  settings = std::make_unique<TSettingsHome>(
      ("[General]\n" + all.join(QLatin1Char('\n')) + "\n").toUtf8());
  auto form = std::make_unique<sprconv::TForm1>();
  form->show();
  if (!QTest::qWaitForWindowActive(form.get())) return nullptr;
  return form;
}

// An opaque RGBA picture whose every pixel differs from its neighbours.
inline std::vector<std::uint8_t> PatternRgba(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      rgba.push_back(static_cast<std::uint8_t>(x * 7 + y));
      rgba.push_back(static_cast<std::uint8_t>(y * 3 + x * 2));
      rgba.push_back(static_cast<std::uint8_t>((x ^ y) | 0x40));
      rgba.push_back(255);
    }
  }
  return rgba;
}

inline void WritePatternPng(const std::filesystem::path& path, std::uint32_t width,
                            std::uint32_t height) {
  WriteFile(path, BuildRgbaPng(width, height, PatternRgba(width, height)));
}

// Bytes that are not a PNG file.
inline void WriteBrokenPng(const std::filesystem::path& path) {
  WriteFile(path, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
}

// The row of the file list that shows name, -1 when it is not listed.
inline int RowOf(const sprconv::TFileListBox& files, const QString& name) {
  for (int i = 0; i < files.count(); ++i)
    if (files.item(i)->text() == name) return i;
  return -1;
}

// Lets the event loop run until the folder list and the file list have read
// their folder (which they do off the window's thread). False if it takes
// longer than a minute.
[[nodiscard]] inline bool WaitForFiles(const sprconv::TForm1& form) {
  return QTest::qWaitFor([&] { return !form.Files.Loading() && !form.Dirs.Loading(); }, 60000);
}

// Makes the named entry the current one and the only one selected, as a plain
// click does, once the list has read its folder. False when the list does
// not show it.
[[nodiscard]] inline bool ChooseFile(sprconv::TForm1& form, const QString& name) {
  if (!WaitForFiles(form)) return false;
  const int row = RowOf(form.Files, name);
  if (row < 0) return false;
  form.Files.setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  return true;
}

// Lets the event loop run until the preview has shown the picture asked for
// last, and holds it for zooming. False if it takes longer than a minute.
[[nodiscard]] inline bool WaitForPreview(const sprconv::TForm1& form) {
  return QTest::qWaitFor([&] { return !form.PreviewBusy(); }, 60000);
}

// Lets the event loop run until the batch has ended and reported. False if it
// takes longer than two minutes.
[[nodiscard]] inline bool WaitForBatch(const sprconv::TForm1& form) {
  return QTest::qWaitFor([&] { return !form.BatchRunning(); }, 120000);
}

// The lines of the result panel's list of files that failed or warned.
inline QStringList ProblemLines(const sprconv::TResultPanel& panel) {
  QStringList lines;
  for (int i = 0; i < panel.ProblemsList.count(); ++i) lines << panel.ProblemsList.item(i)->text();
  return lines;
}

// The lines of the result panel's list of files written.
inline QStringList WrittenLines(const sprconv::TResultPanel& panel) {
  QStringList lines;
  for (int i = 0; i < panel.WrittenList.count(); ++i) lines << panel.WrittenList.item(i)->text();
  return lines;
}

// The centre of an entry of a list, in its viewport's coordinates.
inline QPoint EntryCentre(const QListWidget& list, int row) {
  return list.visualItemRect(list.item(row)).center();
}

}  // namespace sctest
