#include "form_layout.h"

#include <qdrawutil.h>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionButton>

#include <algorithm>
#include <vector>

namespace sprconv {

// --- TGroupBoxStyle

QRect TGroupBoxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                     SubControl sub, const QWidget* widget) const {
  QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || box == nullptr || box->text.isEmpty()) return rect;
  if (sub == SC_GroupBoxFrame) {
    rect = option->rect;
    rect.setTop(option->rect.top() + option->fontMetrics.height() / 2);
  } else if (sub == SC_GroupBoxLabel) {
    rect = QRect(option->rect.left() + kTitleLeft, option->rect.top(),
                 option->fontMetrics.horizontalAdvance(box->text), option->fontMetrics.height());
  }
  return rect;
}

void TGroupBoxStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || box == nullptr || box->text.isEmpty()) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  // An etched frame, drawn here because styles place their own frame below
  // the title.
  qDrawShadeRect(painter, subControlRect(CC_GroupBox, option, SC_GroupBoxFrame, widget),
                 option->palette, true, 1);
  // The title on a patch of the face that interrupts the frame line.
  const QRect label = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
  painter->fillRect(label.adjusted(-kTitleGap, 0, kTitleGap, 0), option->palette.window());
  drawItemText(painter, label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic,
               option->palette, (option->state & State_Enabled) != 0, box->text,
               QPalette::WindowText);
}

// --- placing

void Place(QWidget& control, const char* name, int left, int top, int width, int height) {
  control.setObjectName(QLatin1String(name));
  control.setGeometry(left, top, width, height);
}

void PlaceButton(QAbstractButton& button, const char* name, int left, int top, int width,
                 int height, const char* caption, bool checked) {
  Place(button, name, left, top, width, height);
  button.setText(QString::fromUtf8(caption));
  if (button.isCheckable()) button.setChecked(checked);
}

void PlaceGroup(QGroupBox& group, const char* name, int left, int top, int width, int height,
                const char* caption) {
  Place(group, name, left, top, width, height);
  group.setTitle(QString::fromUtf8(caption));
}

void PlaceLabel(QLabel& label, const char* name, int left, int top, int width, int height,
                const char* caption) {
  Place(label, name, left, top, width, height);
  label.setTextFormat(Qt::PlainText);
  label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label.setText(QString::fromUtf8(caption));
}

void PlaceEdit(QLineEdit& edit, const char* name, int left, int top, int width, int height,
               const char* text) {
  Place(edit, name, left, top, width, height);
  edit.setText(QString::fromUtf8(text));
}

void SetRadioTabStops(const QWidget& group) {
  for (QRadioButton* button : group.findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
    button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

// --- the font

namespace {

// A caption and the part of its control that the style gives to the text,
// which does not change with the font.
struct TCaption {
  const QWidget* Control;
  QString Text;
  QRect Room;
};

std::vector<TCaption> CaptionsOf(const QWidget& area) {
  std::vector<TCaption> captions;
  for (const QWidget* control : area.findChildren<const QWidget*>()) {
    if (control->window() != area.window()) continue;  // the dialogs lay themselves out
    if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
      QStyleOptionButton option;
      option.initFrom(box);
      captions.push_back({box, box->text(),
                          box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box)});
    } else if (const auto* radio = qobject_cast<const QRadioButton*>(control)) {
      QStyleOptionButton option;
      option.initFrom(radio);
      captions.push_back(
          {radio, radio->text(),
           radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio)});
    } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
      captions.push_back({label, label->text(), label->contentsRect()});
    }
  }
  return captions;
}

// A caption fits when its ink lies inside its room.
bool Fit(const std::vector<TCaption>& captions, const QFontMetrics& metrics) {
  for (const TCaption& caption : captions) {
    const QRect ink = metrics.tightBoundingRect(caption.Text);
    if (caption.Room.left() + ink.right() > caption.Room.right()) return false;
  }
  return true;
}

}  // namespace

bool CaptionsFit(const QWidget& area) {
  // Each control in the font it has.
  for (const TCaption& caption : CaptionsOf(area))
    if (!Fit({caption}, caption.Control->fontMetrics())) return false;
  return true;
}

void ChooseFont(QWidget& window, const QWidget& area) {
  constexpr int kSmallestFontHalfPoints = 12;
  constexpr int kNarrowestFontStretch = 75;
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  // The rooms once; each font is measured, not given to every control in
  // turn; and as a font is loaded for each size and stretch measured, the
  // stretch is guessed from the widest caption at 100% first (text narrows
  // about in proportion), then checked and corrected a step at a time: the
  // widest stretch that fits, as if each had been tried from 100% down.
  const std::vector<TCaption> captions = CaptionsOf(area);
  const auto fits = [&](int stretch) {
    font.setStretch(stretch);
    return Fit(captions, QFontMetrics(font, &window));
  };
  for (int halfPoints = 16; halfPoints >= kSmallestFontHalfPoints; --halfPoints) {
    font.setPointSizeF(halfPoints / 2.0);
    font.setStretch(100);
    const QFontMetrics full(font, &window);
    double room = 1;
    for (const TCaption& caption : captions) {
      const int ink = full.tightBoundingRect(caption.Text).right();
      if (ink > 0) room = std::min(room, double(caption.Room.width() - 1) / ink);
    }
    int stretch = std::clamp(static_cast<int>(room * 100) / 5 * 5, kNarrowestFontStretch, 100);
    if (fits(stretch)) {
      while (stretch < 100 && fits(stretch + 5)) stretch += 5;
    } else {
      do {
        stretch -= 5;
      } while (stretch >= kNarrowestFontStretch && !fits(stretch));
      if (stretch < kNarrowestFontStretch) continue;  // a smaller size, then
    }
    font.setStretch(stretch);
    window.setFont(font);
    return;
  }
  window.setFont(font);
}

// --- TSplitHandle

TSplitHandle::TSplitHandle(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::SplitHCursor);
  setFocusPolicy(Qt::ClickFocus);
}

void TSplitHandle::paintEvent(QPaintEvent* /*event*/) {
  // Nothing but a grip of dots while it is hovered or held: at rest it is
  // the gap between the controls it divides.
  if (!underMouse() && !dragging_ && !hasFocus()) return;
  QPainter painter(this);
  const QColor dot = palette().color(QPalette::Mid);
  const int x = width() / 2;
  for (int y = height() / 2 - 8; y <= height() / 2 + 8; y += 4)
    painter.fillRect(x - 1, y, 2, 2, dot);
}

void TSplitHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  from_ = event->globalPosition().toPoint().x();
  update();
}

void TSplitHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const int x = event->globalPosition().toPoint().x();
  if (x == from_) return;
  const int dx = x - from_;
  from_ = x;
  emit Moved(dx);
}

void TSplitHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  update();
  emit Released();
}

void TSplitHandle::keyPressEvent(QKeyEvent* event) {
  const int step = event->modifiers() & Qt::ShiftModifier ? 40 : 8;
  if (event->key() == Qt::Key_Left)
    emit Moved(-step);
  else if (event->key() == Qt::Key_Right)
    emit Moved(step);
  else
    QWidget::keyPressEvent(event);
}

void TSplitHandle::keyReleaseEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && !event->isAutoRepeat())
    emit Released();
  QWidget::keyReleaseEvent(event);
}

// --- TNoteBar

TNoteBar::TNoteBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("NoteBar"));
  setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
  // The colours of a tooltip, which every style makes readable.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
  colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
  setPalette(colours);
  Message.setObjectName(QStringLiteral("NoteText"));
  Message.setTextFormat(Qt::PlainText);
  Message.setWordWrap(true);
  Message.setTextInteractionFlags(Qt::TextSelectableByMouse);
  DismissButton.setObjectName(QStringLiteral("DismissButton"));
  DismissButton.setText(QStringLiteral("&Dismiss"));
  auto* layout = new QHBoxLayout(this);  // the bar owns it
  layout->setContentsMargins(8, 4, 8, 4);
  layout->addWidget(&Message, 1);
  layout->addWidget(&DismissButton, 0, Qt::AlignTop);
  connect(&DismissButton, &QPushButton::clicked, this, &TNoteBar::Dismiss);
  hide();
}

void TNoteBar::AddNote(const QString& note) {
  Message.setText(Message.text().isEmpty() ? note : Message.text() + QLatin1Char('\n') + note);
  show();
}

QString TNoteBar::Text() const {
  return Message.text();
}

void TNoteBar::Dismiss() {
  Message.clear();
  hide();
}

}  // namespace sprconv
