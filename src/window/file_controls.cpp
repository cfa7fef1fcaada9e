/*
 * Four widgets that together browse the file system. A move passes through
 * TDirectoryListBox::SetDirectory, which rebuilds its entries, hands the folder to the file list
 * and then emits DirectoryChanged, which the drive selector follows. Both lists have a
 * TFolderReader read the names and take them later in a slot, so they are incomplete right after a
 * move. The file list starts over on a new folder or mask, fills in chunks and ends in FinishRead,
 * whose signals say that its entries can be used. Signal blockers keep the rebuilding itself from
 * looking like a choice of the user.
 */
#include "file_controls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStringList>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>
#include <vector>

#include "window_files.h"

namespace sprconv {
namespace {

// The folder list moves and indents by this item data, not by the entry's text, which below the
// root is a bare name.
constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kFolderRole = Qt::UserRole + 2;  // of the file list: the entry is a folder
constexpr int kIndentPerLevel = 8;

// Draws each folder entry shifted right by its depth below the root.
class TIndentDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shifted(option);
    // Only the left edge moves, so the entry gets narrower and still ends where its row ends;
    // depth 3 starts 24 pixels in.
    shifted.rect.setLeft(option.rect.left() + Indent(index));
    QStyledItemDelegate::paint(painter, shifted, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The view works out its scroll range from this, so the width has to include the shift.
    size.rwidth() += Indent(index);
    return size;
  }

 private:
  static int Indent(const QModelIndex& index) {
    return index.data(kDepthRole).toInt() * kIndentPerLevel;
  }
};

// Gives every entry the same fixed height, and shows names escaped where
// they are not UTF-8.
class TFixedHeightDelegate final : public QStyledItemDelegate {
 public:
  TFixedHeightDelegate(int height, QObject* parent)
      : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
  }
  // A name that is not UTF-8 is shown escaped; the entry keeps its bytes.
  QString displayText(const QVariant& value, const QLocale& locale) const override {
    return QStyledItemDelegate::displayText(ShownName(value.toString()), locale);
  }

 private:
  int height_;
};

// The folder on the path from the root to folder, the root first.
QStringList FolderChain(const QString& folder) {
  QStringList chain;
  QString path = folder;
  for (;;) {
    chain.prepend(path);
    const QString parent = QFileInfo(path).path();
    // The root is its own parent, which ends the walk: "/usr/share" gives "/", "/usr",
    // "/usr/share".
    if (parent == path) break;
    path = parent;
  }
  return chain;
}

}  // namespace

QString JoinPath(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// --- TDirectoryListBox

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  // A view does not own its delegate; as the view's child it goes with the view.
  setItemDelegate(new TIndentDelegate(this));
  // The path is copied out of the item before the move, because Fill deletes the items of the
  // list.
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { SetDirectory(item->data(kPathRole).toString()); });
  connect(&reader_, &TFolderReader::Listed, this, &TDirectoryListBox::AddFolders);
  // The reader is connected by now and no file list is set yet, so this fills the folder list
  // alone.
  SetDirectory(QDir::currentPath());
}

bool TDirectoryListBox::SetDirectory(const QString& folder) {
  const QFileInfo info(folder);
  if (folder.isEmpty() || !info.isDir()) return false;
  // The cleaned absolute form matters: FolderChain walks it up to the root, and AddFolders
  // compares it with a listing's folder to tell whether the listing still applies.
  directory_ = QDir::cleanPath(info.absoluteFilePath());
  Fill();
  if (fileList_ != nullptr) fileList_->SetDirectory(directory_);
  emit DirectoryChanged(directory_);
  return true;
}

QString TDirectoryListBox::EntryPath(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry != nullptr ? entry->data(kPathRole).toString() : QString();
}

void TDirectoryListBox::SetFileList(TFileListBox* fileList) {
  fileList_ = fileList;
  // A file list linked later gets the folder at once; otherwise it would wait for the next move.
  if (fileList_ != nullptr) fileList_->SetDirectory(directory_);
}

void TDirectoryListBox::Fill() {
  // Clearing and choosing a row would emit signals such as currentRowChanged for a change the user
  // did not make.
  const QSignalBlocker blocker(this);
  clear();
  const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
  const QStringList chain = FolderChain(directory_);
  int depth = 0;
  for (const QString& path : chain) {
    const QString name = depth == 0 ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName();
    auto* entry = new QListWidgetItem(openIcon, name, this);  // the list owns its items
    entry->setData(kPathRole, path);
    entry->setData(kDepthRole, depth++);
  }
  // depth now counts the entries, so the last of them, the current folder, is in row depth - 1.
  setCurrentRow(depth - 1);
  scrollToItem(currentItem());
  // The subfolders come from a listing off the window's thread.
  reader_.Read(directory_, true, false, {});
}

void TDirectoryListBox::AddFolders(const TFolderListing& listing) {
  // A listing of a folder left meanwhile would put its subfolders below the wrong entry.
  if (listing.Folder != directory_) return;
  const QSignalBlocker blocker(this);
  const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
  // Taken before entries are added: the list holds just the chain here, so its count is one more
  // than the current folder's depth. For "/usr/share" that is 3, with the current folder at depth
  // 2.
  const int depth = count();
  for (const QString& child : listing.Folders) {
    auto* entry = new QListWidgetItem(closedIcon, child, this);  // the list owns its items
    entry->setData(kPathRole, JoinPath(directory_, child));
    entry->setData(kDepthRole, depth);
  }
  emit FoldersRead();
}

// --- TDriveComboBox

std::vector<TVolume> DriveVolumes(std::vector<TVolume> mounted, const QString& home) {
  // A network share has no device under /dev/, so it is recognised by its file system type.
  static const QStringList kNetwork = {QStringLiteral("nfs"), QStringLiteral("nfs4"),
                                       QStringLiteral("cifs"), QStringLiteral("smb3"),
                                       QStringLiteral("fuse.sshfs")};
  static const QStringList kSystem = {QStringLiteral("/boot"), QStringLiteral("/proc"),
                                      QStringLiteral("/sys"),  QStringLiteral("/dev"),
                                      QStringLiteral("/run"),  QStringLiteral("/snap")};
  const auto under = [](const QString& root, const QString& folder) {
    // The added "/" keeps "/bootstrap" from counting as under "/boot".
    return root == folder || root.startsWith(folder + QLatin1Char('/'));
  };
  std::vector<TVolume> volumes;
  const auto add = [&](const TVolume& volume) {
    // The first entry for a root wins, so a mounted "/" or a home folder on its own volume is not
    // added again and keeps the name given below.
    for (const TVolume& known : volumes)
      if (known.Root == volume.Root) return;
    volumes.push_back(volume);
  };
  add({QStringLiteral("/"), {}, {}, {}});
  if (!home.isEmpty()) add({QDir::cleanPath(home), {}, {}, QStringLiteral("Home")});
  std::sort(mounted.begin(), mounted.end(),
            [](const TVolume& a, const TVolume& b) { return a.Root < b.Root; });
  for (const TVolume& volume : mounted) {
    const bool device = volume.Device.startsWith(QLatin1String("/dev/")) &&
                        !volume.Device.startsWith(QLatin1String("/dev/loop"));
    if (!device && !kNetwork.contains(volume.Type)) continue;
    // Removable media lie under /run too, so they are tested apart: a card at /run/media/user/CARD
    // stays, while a device mounted at /boot/efi is left out.
    const bool media = under(volume.Root, QStringLiteral("/run/media"));
    if (!media && std::any_of(kSystem.begin(), kSystem.end(),
                              [&](const QString& folder) { return under(volume.Root, folder); }))
      continue;
    add(volume);
  }
  return volumes;
}

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  ReadVolumes();
  ShowDriveOf(QDir::currentPath());
  // activated is emitted for a choice by the user, not for setCurrentIndex, so merely showing a
  // drive does not move the folder list. When the chosen root is no longer a folder, the selector
  // goes back to the drive of the folder still listed.
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (dirList_ == nullptr) return;
    if (!dirList_->SetDirectory(itemData(index).toString())) ShowDriveOf(dirList_->Directory());
  });
}

void TDriveComboBox::ReadVolumes() {
  std::vector<TVolume> mounted;
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes())
    if (storage.isValid() && storage.isReady())
      mounted.push_back({storage.rootPath(), QString::fromLocal8Bit(storage.device()),
                         QString::fromLatin1(storage.fileSystemType()), storage.name()});
  const QSignalBlocker blocker(this);
  // Remembered by root, not by row, as rows shift when volumes come and go.
  const QString current = currentData().toString();
  clear();
  for (const TVolume& volume : DriveVolumes(std::move(mounted), QDir::homePath())) {
    const QString root = QDir::toNativeSeparators(volume.Root);
    addItem(volume.Name.isEmpty() ? root : QStringLiteral("%1 (%2)").arg(volume.Name, root),
            volume.Root);
  }
  // findData gives -1 for a root that is gone, which becomes row 0, the "/" that DriveVolumes puts
  // first.
  setCurrentIndex(std::max(0, findData(current)));
}

void TDriveComboBox::showPopup() {
  ReadVolumes();
  // ReadVolumes may have fallen back to row 0, so the entry is worked out again from the folder.
  if (dirList_ != nullptr) ShowDriveOf(dirList_->Directory());
  QComboBox::showPopup();
}

void TDriveComboBox::ShowDriveOf(const QString& folder) {
  // The longest root that holds the folder wins, since "/" holds the others too: for
  // "/home/user/pics" both "/" (length 1) and "/home/user" (length 10) fit, and the second is
  // shown. Without a match best stays -1 and no entry is chosen.
  int best = -1;
  qsizetype bestLength = -1;
  for (int i = 0; i < count(); ++i) {
    const QString root = itemData(i).toString();
    const bool holds =
        folder.compare(root, Qt::CaseInsensitive) == 0 ||
        folder.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + '/', Qt::CaseInsensitive);
    if (holds && root.size() > bestLength) {
      best = i;
      bestLength = root.size();
    }
  }
  const QSignalBlocker blocker(this);
  setCurrentIndex(best);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* dirList) {
  // Without this the selector would go on following the moves of the list it was linked to before.
  if (dirList_ != nullptr) disconnect(dirList_, nullptr, this, nullptr);
  dirList_ = dirList;
  if (dirList_ == nullptr) return;
  connect(dirList_, &TDirectoryListBox::DirectoryChanged, this, &TDriveComboBox::ShowDriveOf);
  ShowDriveOf(dirList_->Directory());
}

// --- TFilterComboBox

TFilterComboBox::TFilterComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  connect(this, &QComboBox::currentIndexChanged, this, [this] {
    if (fileList_ != nullptr) fileList_->SetMask(Mask());
  });
}

void TFilterComboBox::SetFilter(const QString& filter) {
  {
    // Clearing and adding entries changes the current index, and each change would make the file
    // list read its folder again. Blocked, the whole exchange costs the one SetMask below.
    const QSignalBlocker blocker(this);
    clear();
    const QStringList parts = filter.split(QLatin1Char('|'));
    // A description without a pattern after it is dropped: "PNG|*.png|All" has three parts and
    // gives one entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) addItem(parts[i], parts[i + 1]);
    setCurrentIndex(count() > 0 ? 0 : -1);
  }
  if (fileList_ != nullptr) fileList_->SetMask(Mask());
}

QString TFilterComboBox::Mask() const {
  return currentIndex() >= 0 ? currentData().toString() : QStringLiteral("*");
}

void TFilterComboBox::SetFileList(TFileListBox* fileList) {
  fileList_ = fileList;
  if (fileList_ != nullptr) fileList_->SetMask(Mask());
}

// --- TFileListBox

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformItemSizes(true);
  setItemDelegate(new TFixedHeightDelegate(kItemHeight, this));
  connect(this, &QListWidget::currentRowChanged, this, &TFileListBox::Change);
  connect(this, &QListWidget::itemSelectionChanged, this, &TFileListBox::Click);
  // Besides the selection change, so that a click on an entry already selected is signalled too. A
  // click that changes the selection therefore emits Click more than once.
  connect(this, &QAbstractItemView::clicked, this, &TFileListBox::Click);
  connect(&reader_, &TFolderReader::Listed, this, &TFileListBox::Listed);
  // ReadDirectory starts this and FinishRead stops it, so a read done within the delay shows no
  // mark.
  loadingTimer_.setSingleShot(true);
  loadingTimer_.setInterval(kLoadingDelayMs);
  connect(&loadingTimer_, &QTimer::timeout, this, [this] {
    loadingShown_ = true;
    viewport()->update();
  });
  // With interval 0 the timer fires once per turn of the event loop, and it repeats until FillSome
  // stops it.
  fillTimer_.setInterval(0);
  connect(&fillTimer_, &QTimer::timeout, this, &TFileListBox::FillSome);
}

void TFileListBox::SetDirectory(const QString& folder) {
  directory_ = folder;
  ReadDirectory();
}

void TFileListBox::SetMask(const QString& mask) {
  mask_ = mask;
  ReadDirectory();
}

void TFileListBox::SetShowFolders(bool show) {
  if (show == showFolders_) return;
  showFolders_ = show;
  ReadDirectory();
}

bool TFileListBox::IsFolder(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry != nullptr && entry->data(kFolderRole).toBool();
}

void TFileListBox::ReadDirectory() {
  {
    // The emptied list emits no Change here; FinishRead emits it once the new entries are in.
    const QSignalBlocker blocker(this);
    clear();
  }
  // A fill still under way belongs to the old listing and must not add to the cleared list.
  fillTimer_.stop();
  fillFolders_.clear();
  fillFiles_.clear();
  emit ReadStarted();
  if (directory_.isEmpty()) {
    // A read still running would otherwise deliver its names later; the empty list counts as read
    // at once, signals included.
    reader_.Drop();
    FinishRead();
    return;
  }
  loading_ = true;
  // A read that replaces an unfinished one does not restart the delay, so quick changes in a row
  // cannot put off the mark, and a mark already shown stays.
  if (!loadingTimer_.isActive() && !loadingShown_) loadingTimer_.start();
  reader_.Read(directory_, showFolders_, true, mask_);
}

void TFileListBox::Listed(const TFolderListing& listing) {
  if (listing.Folder != directory_) return;
  fillFolders_ = listing.Folders;
  fillFiles_ = listing.Files;
  // Counts through both lists as one, folders first. This first chunk is added at once, the others
  // from the timer.
  filled_ = 0;
  FillSome();
}

void TFileListBox::FillSome() {
  // With 200 folders and 12000 files, the first turn adds the folders and 4800 files, the second
  // goes on at file 4800 up to entry 10000, and the third adds the last 2200.
  const qsizetype total = fillFolders_.size() + fillFiles_.size();
  {
    // The block ends before FinishRead is called, whose signals have to get out.
    const QSignalBlocker blocker(this);
    const qsizetype end = std::min(total, filled_ + kFillChunk);
    // The folders first, each marked as one.
    if (filled_ < fillFolders_.size()) {
      const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
      for (; filled_ < std::min(end, fillFolders_.size()); ++filled_) {
        auto* entry = new QListWidgetItem(folderIcon, fillFolders_[filled_], this);  // the list's
        entry->setData(kFolderRole, true);
      }
    }
    if (filled_ < end) {
      const qsizetype from = filled_ - fillFolders_.size();
      addItems(fillFiles_.mid(from, end - filled_));
      filled_ = end;
    }
  }
  if (filled_ < total) {
    if (!fillTimer_.isActive()) fillTimer_.start();
    return;
  }
  fillTimer_.stop();
  fillFolders_.clear();
  fillFiles_.clear();
  FinishRead();
}

void TFileListBox::FinishRead() {
  // Cleared before the signals below, so that a slot calling SelectWhenRead selects at once
  // instead of leaving names for a later read.
  loading_ = false;
  loadingShown_ = false;
  loadingTimer_.stop();
  viewport()->update();
  if (!toSelect_.isEmpty()) {
    // Emptied before selecting, which emits signals itself. The selection is in place before
    // DirectoryRead tells others to look at it.
    const QStringList names = std::exchange(toSelect_, {});
    SelectNames(names);
  }
  emit DirectoryRead();
  emit Change();
}

void TFileListBox::SelectWhenRead(const QStringList& names) {
  // While loading, a later call replaces the names of an earlier one, and they survive a restart
  // of the read.
  if (loading_)
    toSelect_ = names;
  else
    SelectNames(names);
}

void TFileListBox::SelectNames(const QStringList& names) {
  clearSelection();
  bool first = true;
  for (const QString& name : names) {
    const QList<QListWidgetItem*> found = findItems(name, Qt::MatchExactly);
    // Names not in the list are passed over, so the first one found becomes the current entry,
    // even if it is not the first asked for.
    if (found.isEmpty()) continue;
    if (first) {
      setCurrentItem(found.first(), QItemSelectionModel::ClearAndSelect);
      first = false;
    } else {
      found.first()->setSelected(true);
    }
  }
}

QString TFileListBox::FileName() const {
  const QListWidgetItem* entry = currentItem();
  // The current entry can be unselected, for instance after Ctrl+click has taken it out of the
  // selection.
  if (entry == nullptr || !entry->isSelected() || entry->data(kFolderRole).toBool()) return {};
  return JoinPath(directory_, entry->text());
}

void TFileListBox::paintEvent(QPaintEvent* event) {
  // The entries are painted first, so that the mark lies over them.
  QListWidget::paintEvent(event);
  if (!LoadingShown()) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  const QString text = QStringLiteral("Loading\u2026");
  if (count() == 0) {
    painter.drawText(viewport()->rect(), Qt::AlignCenter, text);
  } else {
    // Below the entries there already, or over the foot of the list.
    QRect foot = viewport()->rect();
    foot.setTop(foot.bottom() - fontMetrics().height() - 2);
    // The strip is painted over first, or the text would mix with an entry beneath it.
    painter.fillRect(foot, palette().color(QPalette::Base));
    painter.drawText(foot, Qt::AlignCenter, text);
  }
}

}  // namespace sprconv
