// The options dialog: every option of png2spr that the window keeps and its
// main controls do not show, made from png2spr's table of options. A flag is
// a check box, a value an edit (or an editable list of its choices), each
// captioned with the option as png2spr's --help names it and with the help's
// words beside it.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <map>
#include <string>

#include "text/option_texts.h"

namespace sprconv {

class TOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows texts (values by long name; what is not there shows the default).
  explicit TOptionsDialog(const TOptionTexts& texts, QWidget* parent = nullptr);

  // The dialog's options as texts: every option it shows, a flag as "true" or
  // "false".
  TOptionTexts Texts() const;
  // Puts every option back to png2spr's default.
  void RestoreDefaults();
  // The control of an option, by its long name (its object name too).
  QWidget* Control(const QString& name) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Show(const TOptionTexts& texts);

  std::map<QString, QWidget*> controls_;
};

}  // namespace sprconv
