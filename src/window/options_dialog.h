// The options dialog: every option of png2spr that the window offers and
// its main controls do not show, made from png2spr's table of options and
// grouped as png2spr's --help and manual page group them. Each is shown by
// its label ("Colour key"), with its long option name and help in the
// tooltip and the help beside it: a flag is a check box, a value an edit (or
// an editable list of its choices); the colour key has a colour button and
// an eyedropper that picks it from the preview, the output folder and the
// frame list a Browse button.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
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
  // Shows text as the option's value.
  void SetText(const QString& name, const QString& text);

  // Beside the colour key: a button that shows the key's colour and chooses
  // another, and one that picks it from the preview.
  QPushButton ColourButton{this};
  QPushButton PickButton{this};
  // Beside the output folder and the frame list.
  QPushButton OutputBrowseButton{this};
  QPushButton FramesBrowseButton{this};

 signals:
  // The eyedropper was pressed: the window hides the dialog while the
  // colour is picked from the preview, then puts it here (SetText) and shows
  // the dialog again.
  void PickRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Show(const TOptionTexts& texts);
  void ShowKeyColour();
  void ChooseColour();
  void BrowseFolder();
  void BrowseFrameList();

  std::map<QString, QWidget*> controls_;
};

}  // namespace sprconv
