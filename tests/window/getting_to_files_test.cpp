// Getting to the files: drag and drop from a file manager, the path field
// with its completion of folder names, a large folder that fills in while
// the window answers, and the window's size, place and split remembered.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDropEvent>
#include <QMimeData>
#include <QStatusBar>
#include <QtTest>

#include <memory>

#include "form_fixture.h"

using sctest::ToQString;
using sprconv::TForm1;

namespace {

QStringList Selected(const sprconv::TFileListBox& files) {
  QStringList names;
  for (int i = 0; i < files.count(); ++i)
    if (files.item(i)->isSelected()) names << files.item(i)->text();
  return names;
}

// Drops the files on the window as a file manager drops them: the drag
// enters, then the drop.
bool Drop(TForm1& form, const std::vector<std::filesystem::path>& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::filesystem::path& path : paths) urls << QUrl::fromLocalFile(ToQString(path));
  mime.setUrls(urls);
  const QPoint at = form.Files.mapTo(&form, form.Files.rect().center());
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  return drop.isAccepted();
}

}  // namespace

class TGettingToFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void DropFilesAndFolders();
  void PathField();
  void LargeFolderFillsIn();
  void SizePlaceAndSplitRemembered();

 private:
  void Start();

  std::unique_ptr<sctest::TTempDir> dir_;
  std::unique_ptr<sctest::TSettingsHome> settings_;
  std::unique_ptr<TForm1> form_;
};

void TGettingToFilesTest::init() {
  dir_ = std::make_unique<sctest::TTempDir>();
  settings_ = std::make_unique<sctest::TSettingsHome>();
}

void TGettingToFilesTest::cleanup() {
  form_.reset();
  settings_.reset();
  dir_.reset();
}

void TGettingToFilesTest::Start() {
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TGettingToFilesTest::DropFilesAndFolders() {
  const sctest::TTempDir& d = *dir_;
  std::filesystem::create_directories(d / "art" / "run");
  for (const char* name : {"run-10.png", "run-2.png", "Run-1.png", "idle.png"})
    sctest::WritePatternPng(d / "art" / name, 2, 2);
  sctest::WriteFile(d / "art" / "notes.txt", {'x'});
  sctest::WritePatternPng(d / "other.png", 2, 2);
  Start();
  TForm1& form = *form_;

  // Files: their folder shown, in natural order, the dropped ones selected,
  // the first dropped current and previewed.
  QVERIFY(Drop(form, {d / "art" / "run-10.png", d / "art" / "run-2.png"}));
  QCOMPARE(form.Dirs.Directory(), ToQString(d / "art"));
  QVERIFY(sctest::WaitForFiles(form));
  QStringList listed;
  for (int i = 0; i < form.Files.count(); ++i) listed << form.Files.item(i)->text();
  QCOMPARE(listed, (QStringList{"idle.png", "Run-1.png", "run-2.png", "run-10.png"}));
  QCOMPARE(Selected(form.Files), (QStringList{"run-2.png", "run-10.png"}));
  QCOMPARE(form.Files.currentItem()->text(), QStringLiteral("run-10.png"));
  QVERIFY(sctest::WaitForPreview(form));
  QVERIFY(!form.Img.Blank());

  // A file the filter does not show: the filter widens to show it.
  QVERIFY(Drop(form, {d / "art" / "notes.txt"}));
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(form.FilterComboBox1.currentText(), QStringLiteral("All Files (*.*)"));
  QCOMPARE(Selected(form.Files), QStringList{"notes.txt"});

  // Files of two folders: those of the first file's, and a word about it.
  QVERIFY(Drop(form, {d / "other.png", d / "art" / "idle.png"}));
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(form.Dirs.Directory(), ToQString(d.Path()));
  QCOMPARE(Selected(form.Files), QStringList{"other.png"});
  QVERIFY2(form.statusBar()->currentMessage().contains("first dropped file's folder"),
           qPrintable(form.statusBar()->currentMessage()));

  // A folder is opened.
  QVERIFY(Drop(form, {d / "art" / "run"}));
  QCOMPARE(form.Dirs.Directory(), ToQString(d / "art" / "run"));
  // What is no local file is not taken.
  QMimeData web;
  web.setUrls({QUrl("https://example.org/a.png")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  QVERIFY(!enter.isAccepted());
}

void TGettingToFilesTest::PathField() {
  const sctest::TTempDir& d = *dir_;
  std::filesystem::create_directories(d / "deep" / "alpha" / "sprites");
  std::filesystem::create_directories(d / "deep" / "albums");
  Start();
  TForm1& form = *form_;
  QCOMPARE(form.PathEdit.text(), form.Dirs.Directory());
  QVERIFY(form.PathEdit.geometry().bottom() < form.ClientArea.geometry().top());

  // A deep folder typed in one go: Enter goes there, and the list follows.
  form.PathEdit.setFocus();
  form.PathEdit.selectAll();
  QTest::keyClicks(&form.PathEdit, ToQString(d / "deep" / "alpha" / "sprites"));
  QTest::keyClick(&form.PathEdit, Qt::Key_Return);
  QCOMPARE(form.Dirs.Directory(), ToQString(d / "deep" / "alpha" / "sprites"));
  QCOMPARE(form.PathEdit.text(), form.Dirs.Directory());
  QCOMPARE(QApplication::focusWidget(), &form.Files);

  // A folder that is not there: said, and nothing moves.
  form.PathEdit.setFocus();
  form.PathEdit.selectAll();
  QTest::keyClicks(&form.PathEdit, ToQString(d / "none"));
  QTest::keyClick(&form.PathEdit, Qt::Key_Return);
  QCOMPARE(form.Dirs.Directory(), ToQString(d / "deep" / "alpha" / "sprites"));
  QCOMPARE(form.statusBar()->currentMessage(), ToQString(d / "none") + ": no such folder");
  // Escape puts the folder shown back.
  QTest::keyClick(&form.PathEdit, Qt::Key_Escape);
  QCOMPARE(form.PathEdit.text(), form.Dirs.Directory());

  // Folder names are completed as they are typed.
  form.PathEdit.selectAll();
  QTest::keyClicks(&form.PathEdit, ToQString(d / "deep") + "/al");
  QCompleter* completer = form.PathEdit.completer();
  QVERIFY(completer != nullptr);
  QStringList offered;
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        offered.clear();
        for (int i = 0; completer->setCurrentRow(i); ++i) offered << completer->currentCompletion();
        return offered.size() == 2;
      }(),
      10000);
  offered.sort();
  QCOMPARE(offered,
           (QStringList{ToQString(d / "deep" / "albums"), ToQString(d / "deep" / "alpha")}));
  QVERIFY(completer->popup()->isVisible());
  // Enter while they are offered: to the folder typed, none of them chosen...
  QTest::keyClicks(completer->popup(), "pha");
  QTest::keyClick(completer->popup(), Qt::Key_Return);
  QCOMPARE(form.Dirs.Directory(), ToQString(d / "deep" / "alpha"));
  QVERIFY(!completer->popup()->isVisible());
  // ...or to the one chosen with the arrow keys.
  form.PathEdit.setFocus();
  form.PathEdit.selectAll();
  QTest::keyClicks(&form.PathEdit, ToQString(d / "deep") + "/alb");
  QTRY_VERIFY(completer->popup()->isVisible());
  QTest::keyClick(completer->popup(), Qt::Key_Down);
  QTest::keyClick(completer->popup(), Qt::Key_Return);
  QCOMPARE(form.Dirs.Directory(), ToQString(d / "deep" / "albums"));
}

// A folder of many files: the window answers while the list fills in, which
// shows that it is loading until it is all there.
void TGettingToFilesTest::LargeFolderFillsIn() {
  const sctest::TTempDir& d = *dir_;
  constexpr int kCount = 30000;
  for (int i = 0; i < kCount; ++i) {
    // Made piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) of
    // "f" + std::to_string(i).
    std::string name(1, 'f');
    name += std::to_string(i);
    name += ".png";
    std::FILE* file = std::fopen((d / name).c_str(), "wb");
    QVERIFY(file != nullptr);
    std::fclose(file);
  }
  Start();
  TForm1& form = *form_;
  form.Files.SetLoadingDelay(0);
  QVERIFY(form.Dirs.SetDirectory(ToQString(d.Path())));
  // SetDirectory came back before the folder was read.
  QVERIFY(form.Files.Loading());
  QVERIFY(form.Files.count() < kCount);
  // It says so in the list (dark text on the white list).
  QTRY_VERIFY(form.Files.LoadingShown());
  const QImage shown = form.Files.viewport()->grab().toImage();
  int ink = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) ink += qGray(shown.pixel(x, y)) < 200;
  QVERIFY2(ink > 10, qPrintable(QString::number(ink)));
  // The event loop turns while it fills.
  int turns = 0;
  QTimer tick;
  connect(&tick, &QTimer::timeout, [&] { ++turns; });
  tick.start(1);
  QVERIFY(sctest::WaitForFiles(form));
  QVERIFY2(turns > 1, qPrintable(QString::number(turns)));
  QCOMPARE(form.Files.count(), kCount);
  QVERIFY(!form.Files.LoadingShown());
  QCOMPARE(form.Files.item(2)->text(), QStringLiteral("f2.png"));
  QCOMPARE(form.Files.item(kCount - 1)->text(), QStringLiteral("f29999.png"));
}

void TGettingToFilesTest::SizePlaceAndSplitRemembered() {
  Start();
  TForm1& form = *form_;
  form.resize(900, 640);
  QTRY_COMPARE(form.size(), QSize(900, 640));
  const int room = form.ClientArea.width() - TForm1::kSmallestWidth;
  // At first a quarter of the room to each list.
  QCOMPARE(form.Dirs.width(), 145 + room / 4);
  // The handle between the lists dragged 40 pixels right, the one between
  // the file list and the preview 30 left.
  const QPoint grip(3, 40);
  QTest::mousePress(&form.FolderSplit, Qt::LeftButton, {}, grip);
  QTest::mouseMove(&form.FolderSplit, grip + QPoint(40, 0));
  QTest::mouseRelease(&form.FolderSplit, Qt::LeftButton, {}, grip + QPoint(40, 0));
  QTest::mousePress(&form.FileSplit, Qt::LeftButton, {}, grip);
  QTest::mouseMove(&form.FileSplit, grip + QPoint(-30, 0));
  QTest::mouseRelease(&form.FileSplit, Qt::LeftButton, {}, grip + QPoint(-30, 0));
  const int folder = 145 + room / 4 + 40;
  const int list = 145 + room / 4 - 30;
  QCOMPARE(form.Dirs.width(), folder);
  QCOMPARE(form.Files.width(), list);
  QCOMPARE(form.Files.x(), 15 + folder);
  QCOMPARE(form.Panel1.x(), 22 + folder + list);
  QCOMPARE(form.Panel1.geometry().right(), form.ClientArea.width() - 7);
  // No narrower than the seed's lists.
  QTest::mousePress(&form.FolderSplit, Qt::LeftButton, {}, grip);
  QTest::mouseMove(&form.FolderSplit, grip + QPoint(-2000, 0));
  QTest::mouseRelease(&form.FolderSplit, Qt::LeftButton, {}, grip + QPoint(-2000, 0));
  QCOMPARE(form.Dirs.width(), 145);
  QTest::mousePress(&form.FolderSplit, Qt::LeftButton, {}, grip);
  QTest::mouseMove(&form.FolderSplit, grip + QPoint(folder - 145, 0));
  QTest::mouseRelease(&form.FolderSplit, Qt::LeftButton, {}, grip + QPoint(folder - 145, 0));
  QCOMPARE(form.Dirs.width(), folder);
  form.close();
  form.Settings.WaitForSaved();
  QTRY_COMPARE(settings_->Value("window/split"), QStringLiteral("%1,%2").arg(folder).arg(list));

  // The next window comes back at that size, with that split.
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  QTRY_COMPARE(form_->size(), QSize(900, 640));
  QCOMPARE(form_->Dirs.width(), folder);
  QCOMPARE(form_->Files.width(), list);
  QCOMPARE(form_->SettingsNotes(), QStringList());
}

QTEST_MAIN(TGettingToFilesTest)
#include "getting_to_files_test.moc"
