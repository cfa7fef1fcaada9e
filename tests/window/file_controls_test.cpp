// The window's file-system controls and how they are linked: the folder list,
// the drive selector, the file-type selector and the file list with its
// full-path value and its events.
#include <sys/stat.h>

#include <QDir>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <QtTest>

#include <memory>

#include "conversion/input_images.h"
#include "form_fixture.h"
#include "temp_dir.h"
#include "window_files.h"

using sctest::ToQString;
using sprconv::TForm1;

namespace {

QStringList Entries(const QListWidget& list) {
  QStringList texts;
  for (int i = 0; i < list.count(); ++i) texts << list.item(i)->text();
  return texts;
}

// The folders from the root down to path, as the folder list names them.
QStringList ChainTo(const QString& path) {
  QStringList chain = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  chain.prepend(QStringLiteral("/"));
  return chain;
}

}  // namespace

class TFileControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void StartsInWorkingFolder();
  void FolderList();
  void FolderListAtRoot();
  void DriveSelector();
  void DriveVolumes();
  void FilterSelector();
  void FileList_data();
  void FileList();
  void FullPathValue();
  void Events();
  void NamesThatAreNotUtf8();

 private:
  // A folder of files of every kind the file list meets.
  void MakeFixtures();

  std::unique_ptr<sctest::TTempDir> dir_;
  QString folder_;
  // Each window starts from no settings file, in a folder of its own.
  std::unique_ptr<sctest::TSettingsHome> settings_;
  std::unique_ptr<TForm1> form_;
};

void TFileControlsTest::init() {
  dir_ = std::make_unique<sctest::TTempDir>();
  folder_ = ToQString(dir_->Path());
  MakeFixtures();
  settings_ = std::make_unique<sctest::TSettingsHome>();
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TFileControlsTest::cleanup() {
  form_.reset();
  settings_.reset();
  dir_.reset();
}

void TFileControlsTest::MakeFixtures() {
  const auto& d = *dir_;
  sctest::WritePatternPng(d / "b.png", 2, 2);
  sctest::WritePatternPng(d / "A.PNG", 2, 2);
  sctest::WritePatternPng(d / "c.Png", 2, 2);
  sctest::WritePatternPng(d / ".hidden.png", 2, 2);
  sctest::WriteFile(d / "README", {'x'});
  sctest::WriteFile(d / "notes.txt", {'x'});
  sctest::WriteFile(d / "picture.png.bak", {'x'});
  std::filesystem::create_directory(d / "folder.png");
  std::filesystem::create_directory(d / "beta");
  std::filesystem::create_directory(d / "Alpha");
  std::filesystem::create_directory(d / ".config");
  std::filesystem::create_symlink(d / "missing.png", d / "dangling.png");
  std::filesystem::create_symlink(d / "b.png", d / "link.png");
  // Nothing that would hang a reader: a FIFO, links to it and to a device,
  // as files and as would-be folders.
  QCOMPARE(::mkfifo((d / "pipe.png").c_str(), 0600), 0);
  std::filesystem::create_symlink(d / "pipe.png", d / "to-pipe.png");
  std::filesystem::create_symlink("/dev/zero", d / "zero.png");
  std::filesystem::create_symlink("/dev/zero", d / "zero");
  std::filesystem::create_symlink(d / "pipe.png", d / "pipe-folder");
  // A link to a folder is a folder.
  std::filesystem::create_directory_symlink(d / "beta", d / "gamma");
}

void TFileControlsTest::StartsInWorkingFolder() {
  QVERIFY(sctest::WaitForFiles(*form_));
  const QString cwd = QDir::cleanPath(QDir::currentPath());
  QCOMPARE(form_->Dirs.Directory(), cwd);
  QCOMPARE(form_->Files.Directory(), cwd);
  QCOMPARE(form_->Dirs.currentItem()->text(), QFileInfo(cwd).fileName());
  QCOMPARE(form_->DriveComboBox1.currentText(), QStringLiteral("/"));
  QCOMPARE(form_->Files.selectedItems().size(), 0);
  QCOMPARE(form_->Files.FileName(), QString());
}

void TFileControlsTest::FolderList() {
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(folder_ + "/"));
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(form.Dirs.Directory(), folder_);  // no separator at the end
  QCOMPARE(form.Files.Directory(), folder_);
  // The path from the root, then the subfolders sorted regardless of case;
  // hidden folders are left out.
  const QStringList chain = ChainTo(folder_);
  QCOMPARE(Entries(form.Dirs), chain + QStringList({"Alpha", "beta", "folder.png", "gamma"}));
  QCOMPARE(form.Dirs.currentRow(), static_cast<int>(chain.size()) - 1);
  QCOMPARE(form.Dirs.EntryPath(0), QStringLiteral("/"));
  QCOMPARE(form.Dirs.EntryPath(static_cast<int>(chain.size())), folder_ + "/Alpha");

  // A double-click moves into a subfolder; the file list follows.
  const int beta = static_cast<int>(chain.size()) + 1;
  sctest::WritePatternPng(*dir_ / "beta" / "inner.png", 1, 1);
  form.Dirs.scrollToItem(form.Dirs.item(beta));
  const QPoint betaCentre = sctest::EntryCentre(form.Dirs, beta);
  QTest::mouseClick(form.Dirs.viewport(), Qt::LeftButton, {}, betaCentre);
  QCOMPARE(form.Dirs.Directory(), folder_);  // one click only marks it
  QTest::mouseDClick(form.Dirs.viewport(), Qt::LeftButton, {}, betaCentre);
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(form.Dirs.Directory(), folder_ + "/beta");
  QCOMPARE(Entries(form.Files), QStringList{"inner.png"});

  // Enter on an ancestor moves up.
  form.Dirs.setCurrentRow(static_cast<int>(chain.size()) - 2);
  QTest::keyClick(&form.Dirs, Qt::Key_Return);
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(form.Dirs.Directory(), QFileInfo(folder_).path());

  // A folder that does not exist changes nothing.
  QVERIFY(!form.Dirs.SetDirectory(folder_ + "/none"));
  QCOMPARE(form.Dirs.Directory(), QFileInfo(folder_).path());
}

void TFileControlsTest::FolderListAtRoot() {
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(QStringLiteral("/")));
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(form.Dirs.Directory(), QStringLiteral("/"));
  QCOMPARE(form.Dirs.item(0)->text(), QStringLiteral("/"));
  QCOMPARE(form.Dirs.currentRow(), 0);
  QCOMPARE(form.Dirs.item(1)->data(Qt::UserRole + 1).toInt(), 1);  // children indented
  // The full-path value adds no second separator at the root.
  QCOMPARE(sprconv::JoinPath("/", "x.png"), QStringLiteral("/x.png"));
  QCOMPARE(sprconv::JoinPath(folder_, "x.png"), folder_ + "/x.png");
  // A name that starts with ":" is a file's name, not one of Qt's resources
  // (which QDir::filePath would return alone).
  QCOMPARE(sprconv::JoinPath(folder_, ":x.png"), folder_ + "/:x.png");
}

void TFileControlsTest::DriveSelector() {
  TForm1& form = *form_;
  // The root, then the home folder, then the volumes of the user's files.
  sprconv::TDriveComboBox& drives = form.DriveComboBox1;
  QVERIFY(drives.count() >= 2);
  QCOMPARE(drives.itemText(0), QStringLiteral("/"));
  const QString home = QDir::cleanPath(QDir::homePath());
  if (home != QLatin1String("/")) {
    QCOMPARE(drives.itemText(1), "Home (" + home + ")");
    QCOMPARE(drives.itemData(1).toString(), home);
  }
  for (int i = 2; i < drives.count(); ++i)
    QVERIFY2(QStorageInfo(drives.itemData(i).toString()).rootPath() == drives.itemData(i),
             qPrintable(drives.itemText(i)));

  QVERIFY(form.Dirs.SetDirectory(folder_));
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(drives.currentText(), QStringLiteral("/"));
  emit drives.activated(0);  // the user chooses the root
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(form.Dirs.Directory(), QStringLiteral("/"));
  QCOMPARE(form.Files.Directory(), QStringLiteral("/"));
  if (home != QLatin1String("/")) {
    emit drives.activated(1);  // and the home folder
    QVERIFY(sctest::WaitForFiles(form));
    QCOMPARE(form.Dirs.Directory(), home);
    QCOMPARE(drives.currentIndex(), 1);
  }
}

void TFileControlsTest::DriveVolumes() {
  using sprconv::TVolume;
  const std::vector<TVolume> mounted = {
      {"/proc", "proc", "proc", ""},
      {"/", "/dev/sda2", "ext4", ""},
      {"/media/ann/CARD", "/dev/mmcblk0p1", "vfat", "CARD"},
      {"/boot/efi", "/dev/sda1", "vfat", ""},
      {"/snap/core/1", "/dev/loop3", "squashfs", ""},
      {"/run/media/ann/STICK", "/dev/sdb1", "exfat", "STICK"},
      {"/run/user/1000", "tmpfs", "tmpfs", ""},
      {"/mnt/share", "server:/export", "nfs4", ""},
      {"/data", "/dev/sdc1", "ext4", "data"},
      {"/sys/fs/cgroup", "cgroup", "cgroup2", ""},
      {"/home", "/dev/sda3", "ext4", ""},
  };
  QStringList roots;
  QStringList names;
  for (const TVolume& volume : sprconv::DriveVolumes(mounted, "/home/ann/")) {
    roots << volume.Root;
    names << volume.Name;
  }
  QCOMPARE(roots, (QStringList{"/", "/home/ann", "/data", "/home", "/media/ann/CARD", "/mnt/share",
                               "/run/media/ann/STICK"}));
  QCOMPARE(names, (QStringList{"", "Home", "data", "", "CARD", "", "STICK"}));
}

void TFileControlsTest::FilterSelector() {
  TForm1& form = *form_;
  QVERIFY(!form.FilterComboBox1.isEditable());
  // Every kind the library reads together first, then each kind, then all.
  QStringList entries, masks;
  for (int i = 0; i < form.FilterComboBox1.count(); ++i) {
    entries << form.FilterComboBox1.itemText(i);
    masks << form.FilterComboBox1.itemData(i).toString();
  }
  // The kinds are the library's table of formats read: PNG and GIF first,
  // and any format added to the table after them by itself.
  QStringList expectedEntries{"PNG images (*.png)", "GIF images (*.gif)"};
  QStringList expectedMasks{"*.png", "*.gif"};
  QStringList all{"*.png", "*.gif"};
  const auto formats = sprconv::ReadFormats();
  QVERIFY(formats.size() >= 2);
  for (const sprconv::TInputFormat* format : formats.subspan(2)) {
    QStringList patterns;
    for (const std::string_view ending : format->Endings)
      patterns << "*" + QString::fromUtf8(ending.data(), static_cast<qsizetype>(ending.size()));
    all << patterns;
    expectedEntries << QString::fromUtf8(format->Name.data(),
                                         static_cast<qsizetype>(format->Name.size())) +
                           " images (" + patterns.join(' ') + ")";
    expectedMasks << patterns.join(';');
  }
  expectedEntries.prepend("Images (" + all.join(' ') + ")");
  expectedEntries << "All Files (*.*)";
  expectedMasks.prepend(all.join(';'));
  expectedMasks << "*.*";
  QCOMPARE(entries, expectedEntries);
  QCOMPARE(masks, expectedMasks);
  QCOMPARE(form.FilterComboBox1.currentIndex(), 0);
  QCOMPARE(form.Files.Mask(), all.join(';'));

  sctest::WriteFile(*dir_ / "walk.GIF", {'x'});
  QVERIFY(form.Dirs.SetDirectory(folder_));
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(Entries(form.Files), (QStringList{"A.PNG", "b.png", "c.Png", "link.png", "walk.GIF"}));
  QVERIFY(sctest::ChooseFile(form, "b.png"));
  // Choosing an entry by keyboard gives its pattern to the file list, which
  // reads again.
  QTest::keyClick(&form.FilterComboBox1, Qt::Key_Down);
  QCOMPARE(form.FilterComboBox1.currentIndex(), 1);
  QCOMPARE(form.Files.Mask(), QStringLiteral("*.png"));
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(Entries(form.Files), (QStringList{"A.PNG", "b.png", "c.Png", "link.png"}));
  QCOMPARE(form.Files.selectedItems().size(), 0);
  QTest::keyClick(&form.FilterComboBox1, Qt::Key_End);
  QCOMPARE(form.Files.Mask(), QStringLiteral("*.*"));
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(Entries(form.Files), (QStringList{"A.PNG", "b.png", "c.Png", "link.png", "notes.txt",
                                             "picture.png.bak", "README", "walk.GIF"}));
}

void TFileControlsTest::FileList_data() {
  QTest::addColumn<QString>("mask");
  QTest::addColumn<QStringList>("names");

  // Plain files only (a link to one counts), hidden ones and folders left out,
  // a dangling link, a FIFO and links to it or to a device too; sorted
  // regardless of case; patterns ignore case.
  QTest::newRow("png") << "*.png" << QStringList{"A.PNG", "b.png", "c.Png", "link.png"};
  QTest::newRow("all, without a dot too")
      << "*.*" << QStringList{"A.PNG",     "b.png",           "c.Png", "link.png",
                              "notes.txt", "picture.png.bak", "README"};
  QTest::newRow("two patterns") << "*.TXT;b*" << QStringList{"b.png", "notes.txt"};
  QTest::newRow("no match") << "*.gif" << QStringList{};
}

void TFileControlsTest::FileList() {
  QFETCH(QString, mask);
  QFETCH(QStringList, names);
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(folder_));
  QVERIFY(sctest::WaitForFiles(form));
  form.Files.SetMask(mask);
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(Entries(form.Files), names);
  QCOMPARE(form.Files.selectionMode(), QAbstractItemView::ExtendedSelection);
  for (int i = 0; i < form.Files.count(); ++i)
    QCOMPARE(form.Files.visualItemRect(form.Files.item(i)).height(), 13);
}

void TFileControlsTest::FullPathValue() {
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(folder_));
  QVERIFY(sctest::WaitForFiles(form));
  sprconv::TFileListBox& files = form.Files;
  QCOMPARE(files.currentRow(), -1);
  QCOMPARE(files.FileName(), QString());

  // Current but not selected.
  files.setCurrentRow(1, QItemSelectionModel::NoUpdate);
  QCOMPARE(files.FileName(), QString());
  // Current and selected.
  files.setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
  QCOMPARE(files.FileName(), folder_ + "/b.png");
  // Others selected with it: the value follows the current entry.
  files.setCurrentRow(2, QItemSelectionModel::Select);
  QCOMPARE(files.selectedItems().size(), 2);
  QCOMPARE(files.FileName(), folder_ + "/c.Png");
  // The current entry taken out of the selection.
  files.setCurrentRow(2, QItemSelectionModel::Deselect);
  QCOMPARE(files.FileName(), QString());
  // Reading the folder again empties the selection.
  files.setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  files.ReadDirectory();
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(files.selectedItems().size(), 0);
  QCOMPARE(files.FileName(), QString());
}

void TFileControlsTest::Events() {
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(folder_));
  QVERIFY(sctest::WaitForFiles(form));
  sprconv::TFileListBox& files = form.Files;
  QSignalSpy change(&files, &sprconv::TFileListBox::Change);
  QSignalSpy click(&files, &sprconv::TFileListBox::Click);

  files.ReadDirectory();
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(change.count(), 1);  // once the list is filled
  QCOMPARE(click.count(), 0);

  // A click moves the current entry (change) and selects it (click).
  change.clear();
  QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, sctest::EntryCentre(files, 1));
  QVERIFY(change.count() >= 1);
  QVERIFY(click.count() >= 1);
  QCOMPARE(files.FileName(), folder_ + "/b.png");

  // A click on the entry that is already current still raises click.
  change.clear();
  click.clear();
  QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, sctest::EntryCentre(files, 1));
  QCOMPARE(change.count(), 0);
  QVERIFY(click.count() >= 1);

  // The keyboard moves the current entry and the selection with it.
  files.setFocus();
  change.clear();
  click.clear();
  QTest::keyClick(&files, Qt::Key_Down);
  QVERIFY(change.count() >= 1);
  QVERIFY(click.count() >= 1);
  QCOMPARE(files.FileName(), folder_ + "/c.Png");

  // Shift extends the selection: several files at once.
  QTest::keyClick(&files, Qt::Key_Down, Qt::ShiftModifier);
  QCOMPARE(files.selectedItems().size(), 2);
}

// A name that is not UTF-8 keeps its bytes from the listing to the file that
// is previewed and converted, and is shown escaped; a file whose name is the
// name with U+FFFD in place of the byte is another file.
void TFileControlsTest::NamesThatAreNotUtf8() {
  const sctest::TTempDir dir;
  const std::string bad = "bad\xFF.png", replaced = "bad\xEF\xBF\xBD.png";
  sctest::WritePatternPng(dir / bad, 2, 2);
  sctest::WritePatternPng(dir / replaced, 3, 3);
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(sctest::ToQString(dir.Path())));
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(form.Files.count(), 2);
  const int row = sctest::RowOf(form.Files, sprconv::NameFromBytes(bad));
  QVERIFY(row >= 0);
  QVERIFY(sctest::RowOf(form.Files, QString::fromUtf8(replaced)) >= 0);
  const auto* delegate = qobject_cast<const QStyledItemDelegate*>(form.Files.itemDelegate());
  QVERIFY(delegate != nullptr);
  QCOMPARE(delegate->displayText(form.Files.item(row)->text(), QLocale()),
           QStringLiteral("bad\\377.png"));
  QCOMPARE(sprconv::ShownName(QString::fromUtf8(replaced)), QString::fromUtf8(replaced));

  form.Files.setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  QCOMPARE(sprconv::ToPath(form.Files.FileName()), dir / bad);
  QVERIFY(sctest::WaitForPreview(form));
  QCOMPARE(form.Img.Failure(), QString());
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(sctest::WaitForBatch(form));
  QVERIFY(std::filesystem::exists(dir / "bad\xFF.spr"));
  QVERIFY(!std::filesystem::exists(dir / "bad\xEF\xBF\xBD.spr"));
}

QTEST_MAIN(TFileControlsTest)
#include "file_controls_test.moc"
