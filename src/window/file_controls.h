// The file-system controls of the main window, built from Qt's list and
// drop-down widgets and linked the way a classic file dialog links them: the
// drive selector moves the folder list, the folder list and the file-type
// selector tell the file list which folder to read and which names to show.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

#include "folder_reader.h"

namespace sprconv {

class TFileListBox;
class TDirectoryListBox;

// A file name joined to its folder by "/", none added when the folder already
// ends in one (the root).
QString JoinPath(const QString& folder, const QString& name);

// The folder list: one entry for every folder on the path from the root to the
// current folder, then the current folder's subfolders (links to folders
// among them, but no link to anything else), indented by depth; the
// subfolders are listed off the window's thread and come a moment later.
// Activating an entry (double-click or Enter) moves there.
class TDirectoryListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);
  // Whether the subfolders of the current folder are still being listed.
  bool Loading() const { return reader_.Busy(); }

  // The current folder: a full path without a separator at its end, except at
  // the root, which is "/" (or a drive such as "C:/").
  QString Directory() const { return directory_; }
  // Moves to folder and lists it. Returns false, changing nothing, when folder
  // is not an existing folder.
  bool SetDirectory(const QString& folder);
  // The full path of the folder shown in the given row.
  QString EntryPath(int row) const;

  // The file list that shows the current folder; it is told of every move.
  void SetFileList(TFileListBox* fileList);

 signals:
  void DirectoryChanged(const QString& folder);
  // The subfolders of the current folder are listed.
  void FoldersRead();

 private:
  void Fill();
  void AddFolders(const TFolderListing& listing);

  QString directory_;
  TFileListBox* fileList_ = nullptr;
  TFolderReader reader_{this};
};

// A mounted volume as the system reports it.
struct TVolume {
  QString Root;    // where it is mounted
  QString Device;  // what is mounted: /dev/sdb1, server:/share, proc ...
  QString Type;    // its file system: ext4, vfat, nfs, proc ...
  QString Name;    // its label, if it has one
};

// The places the drive selector offers, in order: the root of the file
// system, the home folder, then every mounted volume that holds the user's
// files (a device under /dev/ other than a loop device, or a network share),
// sorted by root; none twice, and none of the system's own (/boot, /proc,
// /sys, /dev, /run except the media under /run/media, snaps).
std::vector<TVolume> DriveVolumes(std::vector<TVolume> mounted, const QString& home);

// The drive selector: the mounted volumes (DriveVolumes of the system's),
// read again each time its list opens, so that a card put in meanwhile is
// there. Choosing one moves the folder list there.
class TDriveComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TDriveComboBox(QWidget* parent = nullptr);
  // Lists the volumes mounted now.
  void ReadVolumes();
  void showPopup() override;

  // The root that holds the given folder; the selector shows it.
  void ShowDriveOf(const QString& folder);
  void SetDirList(TDirectoryListBox* dirList);

 private:
  TDirectoryListBox* dirList_ = nullptr;
};

// The file-type selector, a drop-down list whose entries come from a filter
// text of description and pattern pairs separated by "|".
class TFilterComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TFilterComboBox(QWidget* parent = nullptr);

  // Replaces the entries and chooses the first.
  void SetFilter(const QString& filter);
  // The pattern of the chosen entry, "*" when there is none.
  QString Mask() const;
  // The file list that takes the chosen pattern.
  void SetFileList(TFileListBox* fileList);

 private:
  TFileListBox* fileList_ = nullptr;
};

// The file list: the plain, non-hidden files of a folder that match a pattern,
// in natural order (ListedBefore), with extended selection and a current
// entry apart from the selection; with ShowFolders, the folder's subfolders
// first, selectable as the files are. A link counts as what it leads to: a
// link to a plain file is listed, one to a FIFO, a device or nothing is not.
// The folder is read off the window's thread and the list fills in when it
// is; a folder that takes a while shows "Loading..." meanwhile.
// DirectoryRead and then Change are signalled once the list is filled;
// Change also when the current entry moves; Click when the user clicks in
// the list or the selection changes.
class TFileListBox : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 13;
  // A listing is added this many entries an event-loop turn, so that the
  // window answers while a large folder fills in.
  static constexpr int kFillChunk = 5000;
  // A read that takes longer than this shows that it is loading.
  static constexpr int kLoadingDelayMs = 150;

  explicit TFileListBox(QWidget* parent = nullptr);

  QString Directory() const { return directory_; }
  void SetDirectory(const QString& folder);
  // Patterns separated by ";", matched without regard to letter case; "*.*"
  // matches every name, with or without a dot.
  QString Mask() const { return mask_; }
  void SetMask(const QString& mask);
  // Reads the folder again; the selection is then empty.
  void ReadDirectory();
  // Whether the folder is being read or the list filled.
  bool Loading() const { return loading_; }
  // Whether the "Loading..." mark shows.
  bool LoadingShown() const { return loading_ && loadingShown_; }
  // How long a read may take before the list shows that it is loading
  // (kLoadingDelayMs at first).
  void SetLoadingDelay(int ms) { loadingTimer_.setInterval(ms); }
  // Whether the folder's subfolders are listed too (first, as folders).
  bool ShowFolders() const { return showFolders_; }
  void SetShowFolders(bool show);
  // Whether the entry in row is a folder.
  bool IsFolder(int row) const;
  // Selects the entries of these names once the list is filled (at once
  // when it is), the first of them made the current entry.
  void SelectWhenRead(const QStringList& names);

  // The current entry's full path when the current entry is selected and is
  // a file; empty when there is no current entry or it is not selected.
  QString FileName() const;

 signals:
  // The folder is being read again: the list is empty until it is filled.
  void ReadStarted();
  void DirectoryRead();
  void Change();
  void Click();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Listed(const TFolderListing& listing);
  void FillSome();
  void FinishRead();
  void SelectNames(const QStringList& names);

  QString directory_;
  QString mask_ = QStringLiteral("*");
  bool showFolders_ = false;
  TFolderReader reader_{this};
  bool loading_ = false;
  bool loadingShown_ = false;
  QTimer loadingTimer_;
  QTimer fillTimer_;
  // The listing being added, and how far.
  QStringList fillFolders_, fillFiles_;
  qsizetype filled_ = 0;
  QStringList toSelect_;
};

}  // namespace sprconv
