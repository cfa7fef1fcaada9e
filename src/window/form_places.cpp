// Where the main window is and what it shows: the places of the seed's
// controls as the window grows and the handles share the top band, the
// window's size, place and split kept between runs, the folder typed or
// dropped on the window.
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

#include <algorithm>

#include "folder_reader.h"
#include "main_form.h"
#include "option_settings.h"

namespace sprconv {

void TForm1::LayOutClient() {
  const int dx = std::max(0, ClientArea.width() - kSmallestWidth);
  const int dy = std::max(0, ClientArea.height() - kSmallestHeight);
  // The folder column and the file list take a quarter of the extra width
  // each, the preview the rest, unless the handles shared it otherwise; all
  // three take the extra height.
  int folder = 145 + dx / 4;
  int list = 145 + dx / 4;
  if (userSplit_) {
    folder = std::clamp(folderWidth_, 145, 145 + dx);
    list = std::clamp(fileWidth_, 145, 145 + dx - (folder - 145));
  }
  const int panel = 169 + dx - (folder - 145) - (list - 145);
  Dirs.setGeometry(8, 8, folder, 97 + dy);
  DriveComboBox1.setGeometry(8, 114 + dy, folder, 19);
  FilterComboBox1.setGeometry(8, 140 + dy, folder, 21);
  FolderSplit.setGeometry(8 + folder, 8, 7, 153 + dy);
  Files.setGeometry(15 + folder, 8, list, 153 + dy);
  FileSplit.setGeometry(15 + folder + list, 8, 7, 153 + dy);
  Panel1.setGeometry(22 + folder + list, 8, panel, 153 + dy);
  Img.setGeometry(1, 1, Panel1.width() - 2, Panel1.height() - 2);
  GroupBox1.move(120, 168 + dy);
  GroupBox2.move(8, 168 + dy);
  GroupBox3.move(288, 168 + dy);
  GroupBox4.move(160, 248 + dy);
  GroupBox5.move(8, 248 + dy);
  OptionsButton.move(392 + dx, 262 + dy);
  ConvertButton.move(392 + dx, 293 + dy);
}

void TForm1::MoveSplit(TSplitHandle* handle, int dx) {
  if (!userSplit_) {
    folderWidth_ = Dirs.width();
    fileWidth_ = Files.width();
    userSplit_ = true;
  }
  const int room = std::max(0, ClientArea.width() - kSmallestWidth);
  if (handle == &FolderSplit) {
    // The list keeps its width; the preview gives or takes the rest.
    folderWidth_ = std::clamp(folderWidth_ + dx, 145, 145 + room - (fileWidth_ - 145));
  } else {
    fileWidth_ = std::clamp(fileWidth_ + dx, 145, 145 + room - (folderWidth_ - 145));
  }
  LayOutClient();
}

void TForm1::SaveSplit() {
  if (!userSplit_) return;
  Settings.SetValue(QLatin1String(kSplitKey),
                    QStringLiteral("%1,%2").arg(folderWidth_).arg(fileWidth_));
}

void TForm1::RestoreWindow() {
  const QString geometry = Settings.Value(QLatin1String(kGeometryKey));
  if (!geometry.isEmpty()) restoreGeometry(QByteArray::fromBase64(geometry.toLatin1()));
  const QStringList split = Settings.Value(QLatin1String(kSplitKey)).split(QLatin1Char(','));
  if (split.size() == 2) {
    folderWidth_ = split[0].toInt();
    fileWidth_ = split[1].toInt();
    userSplit_ = true;
    LayOutClient();
  }
  const QString folder = Settings.Value(QLatin1String(kFolderKey));
  if (!folder.isEmpty()) Dirs.SetDirectory(folder);
}

void TForm1::closeEvent(QCloseEvent* event) {
  Settings.SetValue(QLatin1String(kGeometryKey), QString::fromLatin1(saveGeometry().toBase64()));
  QMainWindow::closeEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
    event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << QDir::cleanPath(url.toLocalFile());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  // A folder is opened; files are selected in theirs (those of the first
  // file's folder).
  const QFileInfo first(paths.front());
  if (first.isDir()) {
    GoToFolder(first.absoluteFilePath());
    return;
  }
  const QString folder = first.absolutePath();
  QStringList names;
  for (const QString& path : paths)
    if (QFileInfo(path).absolutePath() == folder) names << QFileInfo(path).fileName();
  // The filter shows them all: the first of its entries that takes them.
  const auto takesAll = [&](int entry) {
    const TNameFilter filter(FilterComboBox1.itemData(entry).toString());
    return std::all_of(names.begin(), names.end(),
                       [&](const QString& name) { return filter.Matches(name); });
  };
  if (!takesAll(FilterComboBox1.currentIndex()))
    for (int entry = 0; entry < FilterComboBox1.count(); ++entry)
      if (takesAll(entry)) {
        FilterComboBox1.setCurrentIndex(entry);
        break;
      }
  if (!Dirs.SetDirectory(folder)) return;
  Files.SelectWhenRead(names);
  if (names.size() < paths.size())
    statusBar()->showMessage(
        QStringLiteral("Only the files of %1 were selected, the first dropped file's folder")
            .arg(QDir::toNativeSeparators(folder)),
        8000);
  activateWindow();
}

void TForm1::GoToFolder(const QString& folder) {
  if (Dirs.SetDirectory(folder)) {
    Files.setFocus(Qt::OtherFocusReason);
    return;
  }
  QApplication::beep();
  statusBar()->showMessage(
      QStringLiteral("%1: no such folder").arg(QDir::toNativeSeparators(folder)), 8000);
}

}  // namespace sprconv
