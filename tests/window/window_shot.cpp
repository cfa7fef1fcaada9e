// Shows the main window in the working folder, makes the named file the
// selected current entry so the preview shows it, and saves a picture of the
// window. Used for the README's pictures; not a test.
//   window-shot [--sprite] [--ql4] [--zoom N] [--size WxH] [--options]
//               [--menu NAME] [--result] <output.png> [file name]
//   window-shot --screen <output.png>
// --sprite: the preview shows the sprite (context menu "Show sprite") with
// the shadow ticked; --ql4: its QL mode 4 version; --zoom: the preview's
// zoom (0 fits); --size: the window's size; --options: the picture is of the
// options dialog, opened over the window; --menu: of the window with that
// menu of its menu bar open; --result: of the result panel after every file
// of the list is converted. --screen: the whole screen as it is, for a try
// by hand (no window of its own).
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <string>

#include "main_form.h"

namespace {

QPixmap Shot(QWidget& window) {
  QPixmap shot = window.screen()->grabWindow(window.winId());
  if (shot.isNull() || shot.size() != window.size() * shot.devicePixelRatio()) shot = window.grab();
  return shot;
}

}  // namespace

// The part of the screen that shows the window and its open menu.
QPixmap ScreenAround(QWidget& window, const QWidget* also) {
  QRect area = window.frameGeometry();
  if (also != nullptr) area |= also->frameGeometry();
  return window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--screen") == 0)
    return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[2]))
               ? 0
               : 1;
  bool sprite = false, ql4 = false, options = false, result = false;
  std::string menu;
  int zoom = 0, width = 0, height = 0;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
    const std::string flag = argv[arg];
    if (flag == "--sprite") {
      sprite = true;
    } else if (flag == "--ql4") {
      ql4 = true;
    } else if (flag == "--options") {
      options = true;
    } else if (flag == "--result") {
      result = true;
    } else if (flag == "--menu" && arg + 1 < argc) {
      menu = argv[++arg];
    } else if (flag == "--zoom" && arg + 1 < argc) {
      zoom = std::atoi(argv[++arg]);
    } else if (flag == "--size" && arg + 1 < argc &&
               std::sscanf(argv[++arg], "%dx%d", &width, &height) == 2) {
    } else {
      std::fprintf(stderr, "window-shot: unknown option %s\n", argv[arg]);
      return 2;
    }
  }
  if (argc - arg < 1 || argc - arg > 2) {
    std::fprintf(stderr,
                 "usage: window-shot [--sprite] [--ql4] [--zoom N] [--size WxH] [--options] "
                 "<output.png> [file name]\n");
    return 2;
  }
  const char* output = argv[arg];
  const char* file = argc - arg == 2 ? argv[arg + 1] : nullptr;
  // The program's name as the desktop shows it (applicationDisplayName falls
  // back to it). Set as the display name itself, Qt would append it to the
  // window's caption, which begins with it already.
  QApplication::setApplicationName(QString::fromUtf8(sprconv::kApplicationTitle));
  sprconv::TForm1 form;
  form.move(0, 0);
  if (width > 0) form.resize(width, height);
  form.show();
  form.activateWindow();
  if (!QTest::qWaitForWindowExposed(&form)) {
    std::fprintf(stderr, "window-shot: the window was not shown\n");
    return 1;
  }
  (void)QTest::qWaitForWindowActive(&form);
  if (sprite || ql4) {
    form.ShadowCheck.setChecked(true);
    (ql4 ? form.ShowQl4Item : form.ShowSpriteItem).trigger();
  }
  if (file != nullptr) {
    const auto found = form.Files.findItems(QString::fromLocal8Bit(file), Qt::MatchExactly);
    if (found.isEmpty()) {
      std::fprintf(stderr, "window-shot: %s is not in the file list\n", file);
      return 1;
    }
    form.Files.setCurrentItem(found.first(), QItemSelectionModel::ClearAndSelect);
    if (!QTest::qWaitFor([&] { return !form.PreviewBusy(); }, 10000)) {
      std::fprintf(stderr, "window-shot: the preview did not come\n");
      return 1;
    }
  }
  form.Img.SetZoom(zoom);
  form.ConvertButton.setFocus();
  QTest::qWait(300);
  QWidget* window = &form;
  if (!menu.empty()) {
    QMenu* open = nullptr;
    for (QAction* action : form.menuBar()->actions())
      if (action->text().remove(QLatin1Char('&')) == QString::fromStdString(menu))
        open = action->menu();
    if (open == nullptr) {
      std::fprintf(stderr, "window-shot: no menu %s\n", menu.c_str());
      return 1;
    }
    form.menuBar()->setActiveAction(open->menuAction());
    (void)QTest::qWaitForWindowExposed(open);
    QTest::qWait(400);
    if (!ScreenAround(form, open).save(QString::fromLocal8Bit(output))) return 1;
    return 0;
  }
  if (result) {
    form.Files.selectAll();
    form.ConvertButtonClick(&form.ConvertButton);
    // Outputs already there are replaced.
    (void)QTest::qWaitFor([&] { return form.Batch.Question() != nullptr || !form.BatchRunning(); },
                          20000);
    if (QMessageBox* question = form.Batch.Question())
      question->findChild<QPushButton*>("ReplaceButton")->click();
    if (!QTest::qWaitFor([&] { return !form.BatchRunning() && form.ResultPanel() != nullptr; },
                         60000)) {
      std::fprintf(stderr, "window-shot: the batch did not end\n");
      return 1;
    }
    window = form.ResultPanel();
    window->move(60, 40);
    (void)QTest::qWaitForWindowExposed(window);
    QTest::qWait(300);
  }
  if (options) {
    form.OpenOptions();
    window = form.OptionsDialog();
    window->move(40, 30);
    (void)QTest::qWaitForWindowExposed(window);
    QTest::qWait(300);
  }
  if (!Shot(*window).save(QString::fromLocal8Bit(output))) {
    std::fprintf(stderr, "window-shot: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
