// Helpers shared by the window's tests: paths between Qt and the file system,
// and the main window pointed at a folder of fixtures.
#pragma once

#include <QApplication>
#include <QListWidgetItem>
#include <QString>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "files.h"
#include "main_form.h"
#include "png_builder.h"

namespace sctest {

inline QString ToQString(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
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

// Makes the named entry the current one and the only one selected, as a plain
// click does. False when the list does not show it.
[[nodiscard]] inline bool ChooseFile(sprconv::TForm1& form, const QString& name) {
  const int row = RowOf(form.Files, name);
  if (row < 0) return false;
  form.Files.setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  return true;
}

// Lets the event loop run until the preview has shown the picture asked for
// last. False if it takes longer than a minute.
[[nodiscard]] inline bool WaitForPreview(const sprconv::TForm1& form) {
  return QTest::qWaitFor([&] { return !form.PreviewBusy(); }, 60000);
}

// Lets the event loop run until the batch has ended and reported. False if it
// takes longer than two minutes.
[[nodiscard]] inline bool WaitForBatch(const sprconv::TForm1& form) {
  return QTest::qWaitFor([&] { return !form.BatchRunning(); }, 120000);
}

// The centre of an entry of a list, in its viewport's coordinates.
inline QPoint EntryCentre(const QListWidget& list, int row) {
  return list.visualItemRect(list.item(row)).center();
}

}  // namespace sctest
