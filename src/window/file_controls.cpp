#include "file_controls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStringList>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "io/system.h"
#include "window_files.h"

namespace sprconv {
namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndentPerLevel = 8;

// Draws each folder entry shifted right by its depth below the root.
class TIndentDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shifted(option);
    shifted.rect.setLeft(option.rect.left() + Indent(index));
    QStyledItemDelegate::paint(painter, shifted, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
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
    if (parent == path) break;
    path = parent;
  }
  return chain;
}

// Sorts names without regard to letter case, ties broken by case. Each name
// is case-folded once, not in every comparison.
void SortNames(QStringList& names) {
  std::vector<std::pair<QString, QString>> keyed;
  keyed.reserve(static_cast<std::size_t>(names.size()));
  for (QString& name : names) keyed.emplace_back(name.toCaseFolded(), std::move(name));
  std::sort(keyed.begin(), keyed.end());
  names.clear();
  for (auto& [key, name] : keyed) names << std::move(name);
}

// The visible entries of folder (names not beginning with ".") that are of
// the wanted kind and that accept takes, in the listing's order, links
// followed: a link to a FIFO or a device is no file and no folder. Names
// keep the system's bytes (NameFromBytes).
QStringList ListFolder(const QString& folder, TEntryKind wanted,
                       const std::function<bool(const QString&)>& accept) {
  QStringList names;
  for (const sprconv::TFolderEntry& entry :
       sprconv::ListFolder(ToPath(folder), wanted,
                           [&](std::string_view name) { return accept(NameFromBytes(name)); }))
    names << NameFromBytes(entry.Name);
  return names;
}

// File name patterns separated by ";", matched without regard to letter
// case; "*" and "*.*" match every name. A pattern "*" followed by plain text
// is a test of the name's end; others become regular expressions.
class TNameFilter {
 public:
  explicit TNameFilter(const QString& mask) {
    for (QString pattern : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      pattern = pattern.trimmed();
      if (pattern.isEmpty()) continue;
      const QString rest = pattern.mid(1);
      const bool plainRest = !rest.contains(QLatin1Char('*')) && !rest.contains(QLatin1Char('?')) &&
                             !rest.contains(QLatin1Char('['));
      if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) {
        all_ = true;
      } else if (pattern.startsWith(QLatin1Char('*')) && plainRest) {
        endings_ << rest;
      } else {
        others_.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern),
                             QRegularExpression::CaseInsensitiveOption);
      }
    }
    if (endings_.isEmpty() && others_.empty()) all_ = true;
  }

  bool Matches(const QString& name) const {
    if (all_) return true;
    for (const QString& ending : endings_)
      if (name.endsWith(ending, Qt::CaseInsensitive)) return true;
    for (const QRegularExpression& pattern : others_)
      if (pattern.match(name).hasMatch()) return true;
    return false;
  }

 private:
  bool all_ = false;
  QStringList endings_;
  std::vector<QRegularExpression> others_;
};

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
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { SetDirectory(item->data(kPathRole).toString()); });
  SetDirectory(QDir::currentPath());
}

bool TDirectoryListBox::SetDirectory(const QString& folder) {
  const QFileInfo info(folder);
  if (folder.isEmpty() || !info.isDir()) return false;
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
  if (fileList_ != nullptr) fileList_->SetDirectory(directory_);
}

void TDirectoryListBox::Fill() {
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
  setCurrentRow(depth - 1);
  QStringList children =
      ListFolder(directory_, TEntryKind::Folder, [](const QString&) { return true; });
  SortNames(children);
  for (const QString& child : children) {
    auto* entry = new QListWidgetItem(closedIcon, child, this);
    entry->setData(kPathRole, JoinPath(directory_, child));
    entry->setData(kDepthRole, depth);
  }
  scrollToItem(currentItem());
}

// --- TDriveComboBox

std::vector<TVolume> DriveVolumes(std::vector<TVolume> mounted, const QString& home) {
  static const QStringList kNetwork = {QStringLiteral("nfs"), QStringLiteral("nfs4"),
                                       QStringLiteral("cifs"), QStringLiteral("smb3"),
                                       QStringLiteral("fuse.sshfs")};
  static const QStringList kSystem = {QStringLiteral("/boot"), QStringLiteral("/proc"),
                                      QStringLiteral("/sys"),  QStringLiteral("/dev"),
                                      QStringLiteral("/run"),  QStringLiteral("/snap")};
  const auto under = [](const QString& root, const QString& folder) {
    return root == folder || root.startsWith(folder + QLatin1Char('/'));
  };
  std::vector<TVolume> volumes;
  const auto add = [&](const TVolume& volume) {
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
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (dirList_ == nullptr) return;
    if (!dirList_->SetDirectory(itemData(index).toString())) ShowDriveOf(dirList_->Directory());
  });
}

void TDriveComboBox::ReadVolumes() {
  std::vector<TVolume> mounted;
#ifdef _WIN32
  // Every drive letter, also a card reader without a card (its name is
  // known once a card is in).
  for (const QFileInfo& drive : QDir::drives()) {
    const QStorageInfo storage(drive.absoluteFilePath());
    mounted.push_back({drive.absoluteFilePath(),
                       {},
                       {},
                       storage.isValid() && storage.isReady() ? storage.name() : QString()});
  }
  const std::vector<TVolume> volumes = std::move(mounted);
#else
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes())
    if (storage.isValid() && storage.isReady())
      mounted.push_back({storage.rootPath(), QString::fromLocal8Bit(storage.device()),
                         QString::fromLatin1(storage.fileSystemType()), storage.name()});
  const std::vector<TVolume> volumes = DriveVolumes(std::move(mounted), QDir::homePath());
#endif
  const QSignalBlocker blocker(this);
  const QString current = currentData().toString();
  clear();
  for (const TVolume& volume : volumes) {
    const QString root = QDir::toNativeSeparators(volume.Root);
    addItem(volume.Name.isEmpty() ? root : QStringLiteral("%1 (%2)").arg(volume.Name, root),
            volume.Root);
  }
  setCurrentIndex(std::max(0, findData(current)));
}

void TDriveComboBox::showPopup() {
  ReadVolumes();
  if (dirList_ != nullptr) ShowDriveOf(dirList_->Directory());
  QComboBox::showPopup();
}

void TDriveComboBox::ShowDriveOf(const QString& folder) {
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
    const QSignalBlocker blocker(this);
    clear();
    const QStringList parts = filter.split(QLatin1Char('|'));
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
  connect(this, &QAbstractItemView::clicked, this, &TFileListBox::Click);
}

void TFileListBox::SetDirectory(const QString& folder) {
  directory_ = folder;
  ReadDirectory();
}

void TFileListBox::SetMask(const QString& mask) {
  mask_ = mask;
  ReadDirectory();
}

void TFileListBox::ReadDirectory() {
  {
    const QSignalBlocker blocker(this);
    clear();
    if (!directory_.isEmpty()) {
      const TNameFilter filter(mask_);
      QStringList names = ListFolder(directory_, TEntryKind::File,
                                     [&](const QString& name) { return filter.Matches(name); });
      SortNames(names);
      addItems(names);
    }
  }
  emit DirectoryRead();
  emit Change();
}

QString TFileListBox::FileName() const {
  const QListWidgetItem* entry = currentItem();
  if (entry == nullptr || !entry->isSelected()) return {};
  return JoinPath(directory_, entry->text());
}

}  // namespace sprconv
