/*
 * Builds the options dialog from the option table and translates between its controls and a map of
 * option texts. The constructor walks DialogOptions() once, makes a control for each entry and
 * files it in controls_ under the option's name. Show writes texts into those controls and Texts
 * reads them back, both walking the same list, so an entry without a control would make their
 * lookups throw. The colour key has helpers of its own: a swatch that follows its text and a
 * colour dialog that writes into it. The browse buttons fill their edits in the same way, through
 * dialogs that are opened without waiting for an answer.
 */
#include "options_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <vector>

#include "option_settings.h"
#include "text/numbers.h"

namespace sprconv {
namespace {

// The length is passed along because a string_view need not end in a null character.
QString QStringOf(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The choices of a value that --help names as "A|B|C", else none.
QStringList Choices(const TOptionSpec& spec) {
  // A value without "|" gives an empty list, which makes the constructor choose a plain line edit
  // instead of a combo box.
  const QString value = QStringOf(spec.Value);
  return value.contains(QLatin1Char('|')) ? value.split(QLatin1Char('|')) : QStringList();
}

// The option as png2spr's --help names it: "--transparent RRGGBB|auto".
QString OptionName(const TOptionSpec& spec) {
  QString name = QStringLiteral("--") + QStringOf(spec.Name);
  if (!spec.Value.empty()) name += QLatin1Char(' ') + QStringOf(spec.Value);
  return name;
}

// The grey is the palette's placeholder colour put into the WindowText role, the one a label draws
// its text with, so it follows the user's theme. Plain text keeps a "<" in the help from being
// taken for markup, and the minimum width stops the wrapped text from collapsing into a narrow
// column.
QLabel* HelpLabel(const TOptionSpec& spec, QWidget* parent) {
  auto* label = new QLabel(QStringOf(spec.Help), parent);  // the group box owns it
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setMinimumWidth(320);
  QPalette grey = label->palette();
  grey.setColor(QPalette::WindowText, grey.color(QPalette::PlaceholderText));
  label->setPalette(grey);
  return label;
}

}  // namespace

// Makes the rows first, then the frame around them, then the connections, and fills in the texts
// last, when every control exists and the swatch can follow the colour key.
TOptionsDialog::TOptionsDialog(const TOptionTexts& texts, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OptionsDialog"));
  setWindowTitle(QStringLiteral("Options"));
  ColourButton.setObjectName(QStringLiteral("ColourButton"));
  ColourButton.setText(QStringLiteral("C&olour\u2026"));
  ColourButton.setToolTip(QStringLiteral("Choose the colour key's colour"));
  PickButton.setObjectName(QStringLiteral("PickButton"));
  PickButton.setText(QStringLiteral("&Pick from preview"));
  PickButton.setToolTip(
      QStringLiteral("Click the colour in the preview's image (Escape gives up)"));
  OutputBrowseButton.setObjectName(QStringLiteral("OutputBrowseButton"));
  OutputBrowseButton.setText(QStringLiteral("&Browse\u2026"));
  FramesBrowseButton.setObjectName(QStringLiteral("FramesBrowseButton"));
  FramesBrowseButton.setText(QStringLiteral("Bro&wse\u2026"));

  // The window, the scroll area and the group boxes own what is made here.
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  QGroupBox* group = nullptr;
  QGridLayout* grid = nullptr;
  QWidget* previous = nullptr;
  // Each widget is put after the one chained before it; the first only becomes the start. Both
  // must already be in the same window, so a row's buttons are chained after its layout has moved
  // them into the group box.
  const auto chain = [&](QWidget* next) {
    if (previous != nullptr) setTabOrder(previous, next);
    previous = next;
  };
  for (const TOptionSpec* spec : DialogOptions()) {
    // A new box starts whenever the group differs from that of the option before, so the table
    // must keep the options of a group together; a group that came up again later would get a
    // second box with the same title.
    if (group == nullptr || group->title() != QStringOf(spec->Group)) {
      group = new QGroupBox(QStringOf(spec->Group), page);
      grid = new QGridLayout(group);
      grid->setColumnStretch(1, 1);
      pageLayout->addWidget(group);
    }
    const QString name = QStringOf(spec->Name);
    const QString label = QStringOf(spec->Label);
    const QString tip = OptionName(*spec) + QLatin1Char('\n') + QStringOf(spec->Help);
    // Each option takes two rows, the control's and the help's below it. With a row count of 1 the
    // control goes to row 1 and the help to row 2, and the next option finds a count of 3.
    const int row = grid->rowCount();
    QWidget* control = nullptr;
    QLineEdit* values = nullptr;
    // A flag's box carries its own caption and so spans both columns.
    if (spec->Value.empty()) {
      auto* box = new QCheckBox(label, group);
      grid->addWidget(box, row, 0, 1, 2);
      control = box;
    } else if (spec->OptionalValue) {
      // Given alone or with values: a box to tick, the values beside it.
      auto* box = new QCheckBox(label + QLatin1Char(':'), group);
      values = new QLineEdit(group);
      // SetText and Texts find this edit by the "-values" suffix; controls_ holds only the box.
      values->setObjectName(name + QStringLiteral("-values"));
      values->setPlaceholderText(QStringLiteral("the inputs' own"));
      values->setToolTip(tip);
      values->setEnabled(false);
      // Ticking from code raises toggled too, so the edit's state also follows SetText.
      connect(box, &QCheckBox::toggled, values, &QLineEdit::setEnabled);
      grid->addWidget(box, row, 0);
      grid->addWidget(values, row, 1);
      control = box;
    } else {
      auto* caption = new QLabel(label + QLatin1Char(':'), group);
      caption->setTextFormat(Qt::PlainText);
      caption->setToolTip(tip);
      grid->addWidget(caption, row, 0);
      if (const QStringList choices = Choices(*spec); !choices.isEmpty()) {
        auto* combo = new QComboBox(group);
        // Stays editable because the list need not name every text the option takes: a colour for
        // the key, for one.
        combo->setEditable(true);
        // Otherwise Enter would add whatever was typed to the choices.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // With no default, an empty entry lets the user go back to not giving the option.
        if (spec->Default.empty()) combo->addItem(QString());
        // The colour key's choice besides a colour: auto.
        combo->addItems(name == QLatin1String("transparent") ? QStringList{QStringLiteral("auto")}
                                                             : choices);
        control = combo;
      } else {
        auto* edit = new QLineEdit(group);
        edit->setPlaceholderText(QStringOf(spec->Default));
        control = edit;
      }
      caption->setBuddy(control);
      // The buttons that fill it in stand beside it.
      std::vector<QPushButton*> buttons;
      if (name == QLatin1String("transparent")) buttons = {&ColourButton, &PickButton};
      if (name == QLatin1String("output-dir")) buttons = {&OutputBrowseButton};
      if (name == QLatin1String("frames-from")) buttons = {&FramesBrowseButton};
      if (buttons.empty()) {
        grid->addWidget(control, row, 1);
      } else {
        auto* line = new QHBoxLayout;  // the grid owns it
        line->addWidget(control, 1);
        for (QPushButton* button : buttons) line->addWidget(button);
        grid->addLayout(line, row, 1);
      }
    }
    control->setObjectName(name);
    control->setToolTip(tip);
    control->setAccessibleName(label);
    control->setAccessibleDescription(QStringOf(spec->Help));
    grid->addWidget(HelpLabel(*spec, group), row + 1, 1);
    controls_.emplace(name, control);
    chain(control);
    if (values != nullptr) chain(values);
    if (name == QLatin1String("transparent")) {
      chain(&ColourButton);
      chain(&PickButton);
    }
    if (name == QLatin1String("output-dir")) chain(&OutputBrowseButton);
    if (name == QLatin1String("frames-from")) chain(&FramesBrowseButton);
  }
  // Takes up spare height, so that the boxes stay together at the top.
  pageLayout->addStretch(1);

  auto* scroll = new QScrollArea(this);
  // The scroll area takes ownership of the page, which had no parent until now; its layout has to
  // be in place by then.
  scroll->setWidget(page);
  scroll->setWidgetResizable(true);
  // Keeps Tab from stopping at the scroll area itself between the options.
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // This button neither accepts nor rejects, so it needs its own connection; the dialog stays
  // open.
  connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
          &TOptionsDialog::RestoreDefaults);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addWidget(buttons);
  resize(680, 560);

  connect(&ColourButton, &QPushButton::clicked, this, &TOptionsDialog::ChooseColour);
  // The dialog does no picking itself; it only passes the click on.
  connect(&PickButton, &QPushButton::clicked, this, &TOptionsDialog::PickRequested);
  connect(&OutputBrowseButton, &QPushButton::clicked, this, &TOptionsDialog::BrowseFolder);
  connect(&FramesBrowseButton, &QPushButton::clicked, this, &TOptionsDialog::BrowseFrameList);
  if (auto* key = qobject_cast<QComboBox*>(Control(QStringLiteral("transparent"))))
    connect(key, &QComboBox::editTextChanged, this, &TOptionsDialog::ShowKeyColour);
  Show(texts);
}

void TOptionsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The keyboard starts at the first option; Tab goes down the list.
  if (const auto options = DialogOptions(); !options.empty())
    controls_.at(QStringOf(options.front()->Name))->setFocus(Qt::ActiveWindowFocusReason);
}

// An option missing from texts gets its default, so an empty map resets the whole dialog. Names
// the dialog does not offer are ignored.
void TOptionsDialog::Show(const TOptionTexts& texts) {
  for (const TOptionSpec* spec : DialogOptions()) {
    const auto it = texts.find(spec->Name);
    const QString text =
        QStringOf(it != texts.end() ? std::string_view(it->second) : spec->Default);
    QWidget* control = controls_.at(QStringOf(spec->Name));
    // Has to come before the check box case: this control is a check box too, and there a text of
    // values, not being "true", would just untick it.
    if (spec->OptionalValue) {
      SetText(QStringOf(spec->Name), text);
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
      box->setChecked(text == QLatin1String("true"));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      combo->setEditText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      // The default shows as the edit's grey placeholder.
      edit->setText(text == QStringOf(spec->Default) ? QString() : text);
    }
  }
  // Needed even though edits raise editTextChanged: setting the text already there raises nothing,
  // and the swatch would have no icon yet.
  ShowKeyColour();
}

// Sets one option and leaves the others. Unlike Show it puts a text equal to the default into a
// line edit as it stands. For an unknown name Control gives null, the casts give null as well, and
// nothing happens.
void TOptionsDialog::SetText(const QString& name, const QString& text) {
  QWidget* control = Control(name);
  if (auto* values = findChild<QLineEdit*>(name + QStringLiteral("-values"))) {
    // "false" or nothing: not given; "true": given alone; else the values.
    const bool given = !text.isEmpty() && text != QLatin1String("false");
    qobject_cast<QCheckBox*>(control)->setChecked(given);
    values->setText(given && text != QLatin1String("true") ? text : QString());
    return;
  }
  if (auto* box = qobject_cast<QCheckBox*>(control))
    box->setChecked(text == QLatin1String("true"));
  else if (auto* combo = qobject_cast<QComboBox*>(control))
    combo->setEditText(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(control))
    edit->setText(text);
}

// Changes only what the controls show; Cancel still drops it.
void TOptionsDialog::RestoreDefaults() {
  Show({});
}

// Gives an entry for every option of the dialog, those at their default included; leaving these
// out is the work of GivenTexts. For an option with optional values it reverses SetText: unticked
// gives "false", ticked with an empty edit "true", ticked with "5" gives "5".
TOptionTexts TOptionsDialog::Texts() const {
  TOptionTexts texts;
  for (const TOptionSpec* spec : DialogOptions()) {
    const QWidget* control = controls_.at(QStringOf(spec->Name));
    QString text;
    if (spec->OptionalValue) {
      const auto* values = findChild<QLineEdit*>(QStringOf(spec->Name) + QStringLiteral("-values"));
      // Values left in the edit after unticking do not count.
      text = !qobject_cast<const QCheckBox*>(control)->isChecked() ? QStringLiteral("false")
             : values->text().trimmed().isEmpty()                  ? QStringLiteral("true")
                                                                   : values->text().trimmed();
    } else if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
      text = box->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
      // A cleared combo box gives an empty text, not the default; GivenTexts leaves out either.
      text = combo->currentText().trimmed();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
      text = edit->text().trimmed();
      // Undoes what Show does: an edit showing only its placeholder stands for the default.
      if (text.isEmpty()) text = QStringOf(spec->Default);
    }
    texts.emplace(std::string(spec->Name), text.toStdString());
  }
  return texts;
}

// Null for an option the dialog does not have, which callers must expect; controls_.at is used
// where the name comes from DialogOptions().
QWidget* TOptionsDialog::Control(const QString& name) const {
  const auto it = controls_.find(name);
  return it != controls_.end() ? it->second : nullptr;
}

void TOptionsDialog::ShowKeyColour() {
  // The button shows the key's colour, a cross when there is none.
  const auto* key = qobject_cast<const QComboBox*>(Control(QStringLiteral("transparent")));
  if (key == nullptr) return;
  const auto colour = ParseColour(key->currentText().trimmed().toStdString());
  QPixmap swatch(16, 16);
  // fromRgb ignores the alpha byte and makes the colour opaque, so the plain RRGGBB number fills
  // the swatch solidly.
  swatch.fill(colour ? QColor::fromRgb(static_cast<QRgb>(*colour)) : QColor(Qt::transparent));
  if (!colour) {
    QPainter painter(&swatch);
    painter.setPen(palette().color(QPalette::WindowText));
    // A one-pixel outline reaches one pixel beyond the given size, so 15 by 15 borders the whole
    // 16 by 16 swatch.
    painter.drawRect(0, 0, 15, 15);
    painter.drawLine(0, 15, 15, 0);
  }
  ColourButton.setIcon(QIcon(swatch));
}

// Starts from the key's present colour, or from magenta when its text is not a colour. Cancelling
// leaves the key alone, since colorSelected comes only with OK.
void TOptionsDialog::ChooseColour() {
  auto* key = qobject_cast<QComboBox*>(Control(QStringLiteral("transparent")));
  if (key == nullptr) return;
  const auto colour = ParseColour(key->currentText().trimmed().toStdString());
  // Its own window, not a loop of its own: the dialog answers meanwhile.
  auto* colours = new QColorDialog(
      colour ? QColor::fromRgb(static_cast<QRgb>(*colour)) : QColor(Qt::magenta), this);
  colours->setObjectName(QStringLiteral("ColourDialog"));
  colours->setWindowTitle(QStringLiteral("Colour key"));
  // Every click makes a new dialog; without this the closed ones would pile up until the options
  // dialog goes.
  colours->setAttribute(Qt::WA_DeleteOnClose);
  connect(colours, &QColorDialog::colorSelected, this, [key](const QColor& chosen) {
    // The mask drops the alpha byte and the padding keeps leading zeros: red 10, green 0, blue 255
    // is FF0A00FF, masked 0A00FF, and is written "0A00FF" rather than "A00FF". Setting the text
    // also redraws the swatch through editTextChanged.
    key->setEditText(
        QStringLiteral("%1").arg(chosen.rgb() & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper());
  });
  colours->open();
}

// Opens at the folder in the edit and writes the chosen one back; the edit is the receiver, so
// cancelling leaves its text as it was.
void TOptionsDialog::BrowseFolder() {
  auto* edit = qobject_cast<QLineEdit*>(Control(QStringLiteral("output-dir")));
  if (edit == nullptr) return;
  auto* files = new QFileDialog(this, QStringLiteral("Output folder"), edit->text());
  files->setObjectName(QStringLiteral("OutputFolderDialog"));
  files->setFileMode(QFileDialog::Directory);
  files->setOption(QFileDialog::ShowDirsOnly);
  files->setAttribute(Qt::WA_DeleteOnClose);
  connect(files, &QFileDialog::fileSelected, edit, &QLineEdit::setText);
  files->open();
}

// Opens in the folder of the list already named: "lists/walk.json" starts in "lists".
void TOptionsDialog::BrowseFrameList() {
  auto* edit = qobject_cast<QLineEdit*>(Control(QStringLiteral("frames-from")));
  if (edit == nullptr) return;
  auto* files = new QFileDialog(this, QStringLiteral("Frame list"),
                                edit->text().isEmpty() ? QString() : QFileInfo(edit->text()).path(),
                                QStringLiteral("Frame lists (*.json);;All files (*)"));
  files->setObjectName(QStringLiteral("FrameListDialog"));
  // The list is something to read, so only a file that exists can be chosen.
  files->setFileMode(QFileDialog::ExistingFile);
  files->setAttribute(Qt::WA_DeleteOnClose);
  connect(files, &QFileDialog::fileSelected, edit, &QLineEdit::setText);
  files->open();
}

}  // namespace sprconv
