// How the main window is laid out and looks: the group boxes' style, the
// placing of controls at the seed's coordinates, the font that makes every
// caption fit, the handles that share the top band's width between the
// lists and the preview, and the bar that shows a note until dismissed.
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace sprconv {

// Group boxes with the title standing on the frame line, so that the frame's
// top lies at half the title's height and the controls placed 13 or more
// pixels down sit inside it.
class TGroupBoxStyle final : public QProxyStyle {
 public:
  static constexpr int kTitleLeft = 8;
  static constexpr int kTitleGap = 2;

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
};

// Names a control and puts it at left, top in its holder, width x height.
void Place(QWidget& control, const char* name, int left, int top, int width, int height);
void PlaceButton(QAbstractButton& button, const char* name, int left, int top, int width,
                 int height, const char* caption, bool checked = false);
void PlaceGroup(QGroupBox& group, const char* name, int left, int top, int width, int height,
                const char* caption);
void PlaceLabel(QLabel& label, const char* name, int left, int top, int width, int height,
                const char* caption);
void PlaceEdit(QLineEdit& edit, const char* name, int left, int top, int width, int height,
               const char* text);

// Within a group of radio buttons only the one that is on is a tab stop; the
// others take the focus by mouse or by the arrow keys.
void SetRadioTabStops(const QWidget& group);

// Whether every caption of a check box, radio button and label inside area
// (of its own window, not of a dialog) fits inside its control in the font
// it has.
bool CaptionsFit(const QWidget& area);
// Gives window "MS Sans Serif" 8 pt, the narrow font the layout was made
// for; where it is missing, the first of some common stand-ins that the
// system has, narrowed in steps of 5% (down to 75%), and only where that is
// not enough made smaller in half points (down to 6 pt), until every caption
// inside area fits.
void ChooseFont(QWidget& window, const QWidget& area);

// A handle between two parts of a band that shares its width: dragged with
// the mouse (or moved with the arrow keys when it has the focus, which it
// takes by mouse only), it says how far.
class TSplitHandle final : public QWidget {
  Q_OBJECT

 public:
  explicit TSplitHandle(QWidget* parent = nullptr);

 signals:
  // Dragged by dx pixels since the last signal.
  void Moved(int dx);
  // The drag has ended (the mouse released, or a key let go).
  void Released();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  int from_ = 0;
  bool dragging_ = false;
};

// A bar that shows notes the user should read once (what was ignored in the
// settings, why they cannot be saved) until its Dismiss button is pressed.
class TNoteBar final : public QFrame {
  Q_OBJECT

 public:
  explicit TNoteBar(QWidget* parent = nullptr);

  // Adds a note (one line each) and shows the bar.
  void AddNote(const QString& note);
  // The notes shown, one a line; empty once dismissed.
  QString Text() const;
  void Dismiss();

  QLabel Message{this};
  QPushButton DismissButton{this};
};

}  // namespace sprconv
