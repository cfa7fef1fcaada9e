/*
 * Builds a form from DialogOptions(), one input control per option, and translates between those
 * controls and option texts. The constructor fills controls_, keyed by long name, then calls Show
 * to write the given texts into them; Texts reads them back. Both walk DialogOptions() again and
 * look controls up with at(), which throws for a missing name, so the list must stay the same
 * while the dialog lives. OK only closes the dialog as accepted: the edited values are to be had
 * from Texts.
 */
#include "options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <vector>

#include "option_settings.h"

namespace sprconv {
namespace {

// Passes the length along because a string_view need not end in a null character. The result is a
// copy and may outlive the view.
QString QStringOf(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The choices of a value that --help names as "A|B|C", else none.
QStringList Choices(const TOptionSpec& spec) {
  const QString value = QStringOf(spec.Value);
  return value.contains(QLatin1Char('|')) ? value.split(QLatin1Char('|')) : QStringList();
}

QLabel* HelpLabel(const TOptionSpec& spec, QWidget* parent) {
  auto* label = new QLabel(QStringOf(spec.Help), parent);  // the group box owns it
  // Plain text keeps Qt from guessing: help words that look like markup would otherwise be
  // rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setMinimumWidth(320);
  return label;
}

}  // namespace

TOptionsDialog::TOptionsDialog(const TOptionTexts& texts, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OptionsDialog"));
  setWindowTitle(QStringLiteral("Options"));
  // The window, the scroll area and the group boxes own what is made here.
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  QGroupBox* group = nullptr;
  QGridLayout* grid = nullptr;
  QWidget* previous = nullptr;
  for (const TOptionSpec* spec : DialogOptions()) {
    // A new box starts when the group name differs from the previous option's, so the options of a
    // group must be adjacent in the table; otherwise a second box with the same title appears.
    if (group == nullptr || group->title() != QStringOf(spec->Group)) {
      group = new QGroupBox(QStringOf(spec->Group), page);
      grid = new QGridLayout(group);
      grid->setColumnStretch(1, 1);
      pageLayout->addWidget(group);
    }
    const QString name = QStringOf(spec->Name);
    const QString tip = QStringOf(spec->Help);
    // An empty grid already reports one row, so the first option lands in row 1. A value takes two
    // rows, caption above control: after one in rows 1 and 2 the next option starts at row 3.
    const int row = grid->rowCount();
    QWidget* control = nullptr;
    if (spec->Value.empty()) {
      auto* box = new QCheckBox(QStringLiteral("--") + name, group);
      grid->addWidget(box, row, 0, Qt::AlignTop);
      control = box;
    } else {
      auto* label = new QLabel(QStringLiteral("--%1 %2").arg(name, QStringOf(spec->Value)), group);
      label->setTextFormat(Qt::PlainText);
      grid->addWidget(label, row, 0, Qt::AlignTop);
      if (const QStringList choices = Choices(*spec); !choices.isEmpty()) {
        auto* combo = new QComboBox(group);
        combo->setEditable(true);
        // Typed text stays in the edit field and is not added to the choices when Enter is
        // pressed.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Without a default, a blank entry lets the user choose "not given" again.
        if (spec->Default.empty()) combo->addItem(QString());
        combo->addItems(choices);
        control = combo;
      } else {
        auto* edit = new QLineEdit(group);
        edit->setPlaceholderText(QStringOf(spec->Default));
        control = edit;
      }
      label->setBuddy(control);
      grid->addWidget(control, row + 1, 0);
    }
    control->setObjectName(name);
    control->setToolTip(tip);
    control->setAccessibleName(QStringLiteral("--") + name);
    control->setAccessibleDescription(tip);
    grid->addWidget(HelpLabel(*spec, group), row, 1, spec->Value.empty() ? 1 : 2, 1, Qt::AlignTop);
    controls_.emplace(name, control);
    if (previous != nullptr) setTabOrder(previous, control);
    previous = control;
  }
  pageLayout->addStretch(1);

  auto* scroll = new QScrollArea(this);
  scroll->setWidget(page);
  scroll->setWidgetResizable(true);
  // Keeps Tab from stopping at the scroll area itself between the options and the buttons.
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // This button has the reset role, which raises neither accepted nor rejected, so it needs its
  // own connection and leaves the dialog open.
  connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
          &TOptionsDialog::RestoreDefaults);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addWidget(buttons);
  resize(640, 520);
  // Has to come after the loop, since Show expects every option's control in controls_.
  Show(texts);
}

void TOptionsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The keyboard starts at the first option; Tab goes down the list.
  if (const auto options = DialogOptions(); !options.empty())
    controls_.at(QStringOf(options.front()->Name))->setFocus(Qt::ActiveWindowFocusReason);
}

void TOptionsDialog::Show(const TOptionTexts& texts) {
  for (const TOptionSpec* spec : DialogOptions()) {
    const auto it = texts.find(spec->Name);
    const QString text =
        QStringOf(it != texts.end() ? std::string_view(it->second) : spec->Default);
    QWidget* control = controls_.at(QStringOf(spec->Name));
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
      box->setChecked(text == QLatin1String("true"));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      // Sets the text, not an index, so a value outside the listed choices shows too.
      combo->setEditText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      // The default shows as the edit's grey placeholder.
      edit->setText(text == QStringOf(spec->Default) ? QString() : text);
    }
  }
}

void TOptionsDialog::RestoreDefaults() {
  // With an empty map no option is found, so each falls back to its default.
  Show({});
}

TOptionTexts TOptionsDialog::Texts() const {
  TOptionTexts texts;
  for (const TOptionSpec* spec : DialogOptions()) {
    const QWidget* control = controls_.at(QStringOf(spec->Name));
    QString text;
    if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
      text = box->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
      // An emptied list gives an empty text, not the default; GivenTexts leaves out both alike.
      text = combo->currentText().trimmed();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
      text = edit->text().trimmed();
      // Undoes what Show does: a default appears there as an empty edit, so an empty edit means
      // the default here.
      if (text.isEmpty()) text = QStringOf(spec->Default);
    }
    texts.emplace(std::string(spec->Name), text.toStdString());
  }
  return texts;
}

QWidget* TOptionsDialog::Control(const QString& name) const {
  // Uses find so that a name the dialog does not show, such as "mode", gives null instead of an
  // exception.
  const auto it = controls_.find(name);
  return it != controls_.end() ? it->second : nullptr;
}

}  // namespace sprconv
