// sprite-converter: the window that turns PNG images into SMSQ/E sprites.
#include <QApplication>
#include <QString>

#include "main_form.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The program's name as the desktop shows it (applicationDisplayName falls
  // back to it). Set as the display name itself, Qt would append it to the
  // window's caption, which begins with it already.
  QApplication::setApplicationName(QString::fromUtf8(sprconv::kApplicationTitle));
  sprconv::TForm1 form1;
  form1.show();
  return QApplication::exec();
}
