// Shows the main window in the working folder, makes the named file the
// selected current entry so the preview shows it, and saves a picture of the
// window. With --sprite the preview shows the sprite (context menu "Show
// sprite") with the shadow ticked. Used for the README's picture; not a test.
//   window-shot [--sprite] <output.png> [file name]
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <cstring>

#include "main_form.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const bool sprite = argc > 1 && std::strcmp(argv[1], "--sprite") == 0;
  if (sprite) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: window-shot [--sprite] <output.png> [file name]\n");
    return 2;
  }
  // The program's name as the desktop shows it (applicationDisplayName falls
  // back to it). Set as the display name itself, Qt would append it to the
  // window's caption, which begins with it already.
  QApplication::setApplicationName(QString::fromUtf8(sprconv::kApplicationTitle));
  sprconv::TForm1 form;
  form.move(0, 0);
  form.show();
  form.activateWindow();
  if (!QTest::qWaitForWindowExposed(&form)) {
    std::fprintf(stderr, "window-shot: the window was not shown\n");
    return 1;
  }
  (void)QTest::qWaitForWindowActive(&form);
  if (sprite) {
    form.ShadowCheck.setChecked(true);
    form.ShowSpriteItem.trigger();
  }
  if (argc == 3) {
    const auto found = form.Files.findItems(QString::fromLocal8Bit(argv[2]), Qt::MatchExactly);
    if (found.isEmpty()) {
      std::fprintf(stderr, "window-shot: %s is not in the file list\n", argv[2]);
      return 1;
    }
    form.Files.setCurrentItem(found.first(), QItemSelectionModel::ClearAndSelect);
    if (!QTest::qWaitFor([&] { return !form.PreviewBusy(); }, 10000)) {
      std::fprintf(stderr, "window-shot: the preview did not come\n");
      return 1;
    }
  }
  form.ConvertButton.setFocus();
  QTest::qWait(300);
  QPixmap shot = form.screen()->grabWindow(form.winId());
  if (shot.isNull() || shot.size() != form.size() * shot.devicePixelRatio()) shot = form.grab();
  if (!shot.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "window-shot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
