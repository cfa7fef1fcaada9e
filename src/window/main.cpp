// sprite-converter: the window that turns PNG images into SMSQ/E sprites.
#include <QApplication>
#include <QString>

#include "main_form.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(QString::fromUtf8(sprconv::kApplicationTitle));
  sprconv::TForm1 form1;
  form1.show();
  return QApplication::exec();
}
