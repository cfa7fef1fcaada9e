// The file-system controls of the main window, built from Qt's list and
// drop-down widgets and linked the way a classic file dialog links them: the
// drive selector moves the folder list, the folder list and the file-type
// selector tell the file list which folder to read and which names to show.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>

#include <vector>

namespace sprconv {

class TFileListBox;
class TDirectoryListBox;

// A file name joined to its folder by "/", none added when the folder already
// ends in one (the root).
QString JoinPath(const QString& folder, const QString& name);

// The folder list: one entry for every folder on the path from the root to the
// current folder, then the current folder's subfolders (links to folders
// among them, but no link to anything else), indented by depth.
// Activating an entry (double-click or Enter) moves there.
class TDirectoryListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);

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

 private:
  void Fill();

  QString directory_;
  TFileListBox* fileList_ = nullptr;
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
// sorted, with extended selection and a current entry apart from the selection.
// A link counts as the file it leads to: a link to a plain file is listed, one
// to a FIFO, a device or nothing is not. DirectoryRead and then Change are
// signalled after the folder has been read again; Change also when the current
// entry moves; Click when the user clicks in the list or the selection changes.
class TFileListBox : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 13;

  explicit TFileListBox(QWidget* parent = nullptr);

  QString Directory() const { return directory_; }
  void SetDirectory(const QString& folder);
  // Patterns separated by ";", matched without regard to letter case; "*.*"
  // matches every name, with or without a dot.
  QString Mask() const { return mask_; }
  void SetMask(const QString& mask);
  // Reads the folder again; the selection is then empty.
  void ReadDirectory();

  // The current entry's full path when the current entry is selected; empty
  // when there is no current entry or it is not selected.
  QString FileName() const;

 signals:
  void DirectoryRead();
  void Change();
  void Click();

 private:
  QString directory_;
  QString mask_ = QStringLiteral("*");
};

}  // namespace sprconv
