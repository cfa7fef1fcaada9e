#include "main_form.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QListWidgetItem>
#include <QPainter>
#include <QProxyStyle>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "conversion/job_options.h"
#include "option_settings.h"
#include "output/assembly_sprite.h"
#include "output/output_claims.h"
#include "text/natural_order.h"
#include "text/numbers.h"
#include "text/utf8_text.h"
#include "window_files.h"

namespace sprconv {
namespace {

// Whether two requests ask for the same picture.
bool SamePicture(const TPreviewRequest& a, const TPreviewRequest& b) {
  if (a.Path != b.Path || a.Kind != b.Kind || a.Size != b.Size || a.Background != b.Background)
    return false;
  if (a.Kind == TPreviewKind::Image) return true;
  const TConvertOptions& x = a.Options;
  const TConvertOptions& y = b.Options;
  return x.ColourMode == y.ColourMode && x.MaskMode == y.MaskMode && x.Shadow == y.Shadow &&
         x.RLE == y.RLE && x.OriginX == y.OriginX && x.OriginY == y.OriginY &&
         x.AlphaThreshold == y.AlphaThreshold && x.TransparentColour == y.TransparentColour &&
         x.Dither == y.Dither && x.MaxPixels == y.MaxPixels;
}

// Group boxes with the title standing on the frame line, so that the frame's
// top lies at half the title's height and the controls placed 13 or more
// pixels down sit inside it.
class TGroupBoxStyle final : public QProxyStyle {
 public:
  static constexpr int kTitleLeft = 8;
  static constexpr int kTitleGap = 2;

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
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

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || box == nullptr || box->text.isEmpty()) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    // An etched frame, drawn here because styles place their own frame
    // below the title.
    qDrawShadeRect(painter, subControlRect(CC_GroupBox, option, SC_GroupBoxFrame, widget),
                   option->palette, true, 1);
    // The title on a patch of the face that interrupts the frame line.
    const QRect label = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
    painter->fillRect(label.adjusted(-kTitleGap, 0, kTitleGap, 0), option->palette.window());
    drawItemText(painter, label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic,
                 option->palette, (option->state & State_Enabled) != 0, box->text,
                 QPalette::WindowText);
  }
};

// Within a group of radio buttons only the one that is on is a tab stop; the
// others take the focus by mouse or by the arrow keys.
void SetRadioTabStops(const QWidget& group) {
  for (QRadioButton* button : group.findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
    button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void Place(QWidget& control, const char* name, int left, int top, int width, int height) {
  control.setObjectName(QLatin1String(name));
  control.setGeometry(left, top, width, height);
}

void PlaceButton(QAbstractButton& button, const char* name, int left, int top, int width,
                 int height, const char* caption, bool checked = false) {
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

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  groupBoxStyle_ = std::make_unique<TGroupBoxStyle>();
  CreateControls();
  FormCreate(this);
  ConnectEvents();
  LoadSettings();
  ConvertButton.setFocus();
}

TForm1::~TForm1() {
  // A running batch finishes the files in hand first; nothing is reported.
  if (batch_) {
    disconnect(batch_.get(), nullptr, this, nullptr);
    batch_.reset();
    QApplication::restoreOverrideCursor();
  }
  // The controls go before the window itself; on the way no event of theirs
  // may reach a handler, nor may the linked controls call each other.
  for (QRadioButton* button : findChildren<QRadioButton*>()) button->removeEventFilter(this);
  for (QObject* control : findChildren<QObject*>()) disconnect(control, nullptr, this, nullptr);
  DriveComboBox1.SetDirList(nullptr);
  FilterComboBox1.SetFileList(nullptr);
  Dirs.SetFileList(nullptr);
}

void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  // A fixed border: title, system menu, minimise and close, no maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setMinimumSize(kSmallestWidth, kSmallestHeight);
  resize(kSmallestWidth, kSmallestHeight);

  PlaceButton(ConvertButton, "ConvertButton", 392, 293, 91, 25, "Convert");
  Place(Dirs, "Dirs", 8, 8, 145, 97);
  Place(DriveComboBox1, "DriveComboBox1", 8, 114, 145, 19);
  Place(FilterComboBox1, "FilterComboBox1", 8, 140, 145, 21);
  Place(Files, "Files", 160, 8, 145, 153);
  Place(Panel1, "Panel1", 312, 8, 169, 153);
  Panel1.setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1.setLineWidth(1);
  Place(Img, "Img", 1, 1, 167, 151);

  PlaceGroup(GroupBox1, "GroupBox1", 120, 168, 161, 73, "Colour mode");
  PlaceButton(Mode16Button, "Mode16Button", 8, 16, 129, 17, "Mode 16 (8 bit Aurora)");
  PlaceButton(Mode32Button, "Mode32Button", 8, 34, 129, 17, "Mode 32 (16 bit Darvo)", true);
  PlaceButton(Mode64Button, "Mode64Button", 8, 52, 129, 17, "Mode 64 (32 bit RGB)");

  PlaceGroup(GroupBox2, "GroupBox2", 8, 168, 105, 73, "Output format");
  PlaceButton(AssemblyButton, "AssemblyButton", 8, 16, 70, 17, "Assembly");
  PlaceButton(BinaryButton, "BinaryButton", 8, 34, 70, 17, "Binary", true);
  PlaceButton(SepBox, "SepBox", 8, 52, 81, 17, "\"_\" Ext.sep.");

  PlaceGroup(GroupBox3, "GroupBox3", 288, 168, 97, 73, "Mask");
  PlaceButton(BitmaskButton, "BitmaskButton", 8, 16, 57, 17, "Bitmask");
  PlaceButton(AlphaButton, "AlphaButton", 8, 34, 49, 17, "Alpha", true);
  PlaceButton(SolidButton, "SolidButton", 8, 52, 49, 17, "Solid");

  PlaceGroup(GroupBox4, "GroupBox4", 160, 248, 225, 70, "Sprite data");
  PlaceLabel(Label1, "Label1", 8, 13, 79, 13, "Name (Asm only,");
  PlaceLabel(Label2, "Label2", 8, 43, 87, 13, "Origin (-1 = center)");
  PlaceLabel(Label3, "Label3", 158, 43, 5, 13, "x");
  PlaceLabel(Label4, "Label4", 8, 24, 86, 13, "blank for filename)");
  Label4.setAutoFillBackground(false);  // the line above shows through
  PlaceEdit(NameEdit, "NameEdit", 104, 14, 113, 21, "");
  PlaceEdit(XOEdit, "XOEdit", 104, 41, 49, 21, "0");
  PlaceEdit(YOEdit, "YOEdit", 168, 41, 49, 21, "0");
  NameEdit.setValidator(&labelValidator_);
  XOEdit.setValidator(&originValidator_);
  YOEdit.setValidator(&originValidator_);

  PlaceGroup(GroupBox5, "GroupBox5", 8, 248, 145, 70, "Extras");
  PlaceButton(RLECheck, "RLECheck", 8, 16, 105, 17, "RLE compression", true);
  PlaceButton(ShadowCheck, "ShadowCheck", 8, 34, 113, 17, "Add shadow", false);
  PlaceButton(OptionsButton, "OptionsButton", 392, 262, 91, 25, "&Options\u2026");

  for (QGroupBox* group : {&GroupBox1, &GroupBox2, &GroupBox3, &GroupBox4, &GroupBox5})
    group->setStyle(groupBoxStyle_.get());
  ChooseFont();

  // The file-system controls: the drive selector moves the folder list, which
  // tells the file list its folder; the filter selector gives it its pattern.
  Dirs.SetFileList(&Files);
  DriveComboBox1.SetDirList(&Dirs);
  FilterComboBox1.SetFilter(QString::fromUtf8(kFileFilter));
  FilterComboBox1.SetFileList(&Files);

  // Tab order; within a group of radio buttons only the one that is on is
  // a tab stop. The panel, the group boxes and the labels take no focus.
  const std::initializer_list<QWidget*> order = {
      &ConvertButton, &Dirs,          &DriveComboBox1, &FilterComboBox1, &Files,
      &Mode16Button,  &Mode32Button,  &Mode64Button,   &AssemblyButton,  &BinaryButton,
      &SepBox,        &BitmaskButton, &AlphaButton,    &SolidButton,     &NameEdit,
      &XOEdit,        &YOEdit,        &RLECheck,       &ShadowCheck,     &OptionsButton};
  QWidget* previous = nullptr;
  for (QWidget* control : order) {
    if (previous != nullptr) setTabOrder(previous, control);
    previous = control;
  }
}

void TForm1::ConnectEvents() {
  connect(&ConvertButton, &QPushButton::clicked, this,
          [this] { ConvertButtonClick(&ConvertButton); });
  connect(&Files, &TFileListBox::DirectoryRead, this, [this] { FilesDirectoryRead(&Files); });
  connect(&Files, &TFileListBox::Change, this, [this] { FilesChange(&Files); });
  connect(&Files, &TFileListBox::Click, this, [this] { FilesChange(&Files); });
  for (QRadioButton* button : {&BitmaskButton, &AlphaButton, &SolidButton}) {
    connect(button, &QRadioButton::clicked, this, [this, button] { MaskChange(button); });
    connect(button, &QRadioButton::toggled, this, [this, button] { MaskChange(button); });
  }
  // What the sprite looks like depends on these (after MaskChange has set the
  // shadow's state). A radio group toggles twice per change; the timer makes
  // one picture of both.
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
           &Mode16Button, &Mode32Button, &Mode64Button, &BitmaskButton, &AlphaButton, &SolidButton,
           &ShadowCheck})
    connect(button, &QAbstractButton::toggled, this, [this, button] { ViewChange(button); });
  for (QAction* item : {&ShowImageItem, &ShowSpriteItem, &ShowQl4Item, &ShowQl8Item})
    connect(item, &QAction::triggered, this, [this, item] { ViewChange(item); });
  connect(&OptionsButton, &QPushButton::clicked, this, &TForm1::OpenOptions);
  connect(&OptionsItem, &QAction::triggered, this, &TForm1::OpenOptions);
  // Every change of a setting is written at once.
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
           &Mode16Button, &Mode32Button, &Mode64Button, &AssemblyButton, &BinaryButton, &SepBox,
           &BitmaskButton, &AlphaButton, &SolidButton, &RLECheck, &ShadowCheck})
    connect(button, &QAbstractButton::toggled, this, &TForm1::SaveSettings);
  for (QLineEdit* edit : {&NameEdit, &XOEdit, &YOEdit})
    connect(edit, &QLineEdit::textChanged, this, &TForm1::SaveSettings);
  connect(&Dirs, &TDirectoryListBox::DirectoryChanged, this, &TForm1::SaveSettings);
  // Focus gained and lost: MaskChange, and the tab stops of every radio group,
  // which Qt otherwise hands to the button that last had the focus.
  for (QGroupBox* group : {&GroupBox1, &GroupBox2, &GroupBox3}) {
    SetRadioTabStops(*group);
    for (QRadioButton* button : group->findChildren<QRadioButton*>()) {
      connect(button, &QRadioButton::toggled, this, [group] { SetRadioTabStops(*group); });
      button->installEventFilter(this);
    }
  }
}

void TForm1::ChooseFont() {
  // "MS Sans Serif" 8 pt, the narrow font the layout was made for. Where it is
  // missing, the first of some common stand-ins that the system has takes its
  // place. These are wider, so the font is narrowed in steps of 5% (down to
  // 75%), keeping its height, until every caption fits its control; only
  // where that is not enough does the size go down, in half points.
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  for (int halfPoints = 16; halfPoints >= kSmallestFontHalfPoints; --halfPoints) {
    font.setPointSizeF(halfPoints / 2.0);
    for (int stretch = 100; stretch >= kNarrowestFontStretch; stretch -= 5) {
      font.setStretch(stretch);
      setFont(font);
      if (CaptionsFit()) return;
    }
  }
}

bool TForm1::CaptionsFit() const {
  // A caption fits when its ink lies inside the part of the control that the
  // style gives to the text.
  for (const QWidget* control : findChildren<const QWidget*>()) {
    if (control->window() != this) continue;  // the dialogs lay themselves out
    QString text;
    QRect room;
    if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
      QStyleOptionButton option;
      option.initFrom(box);
      text = box->text();
      room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    } else if (const auto* radio = qobject_cast<const QRadioButton*>(control)) {
      QStyleOptionButton option;
      option.initFrom(radio);
      text = radio->text();
      room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
      text = label->text();
      room = label->contentsRect();
    } else {
      continue;
    }
    const QRect ink = control->fontMetrics().tightBoundingRect(text);
    if (room.left() + ink.right() > room.right()) return false;
  }
  return true;
}

bool TForm1::IsMaskButton(const QObject* object) const {
  return object == &BitmaskButton || object == &AlphaButton || object == &SolidButton;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const bool focusIn = event->type() == QEvent::FocusIn;
  const bool focusOut = event->type() == QEvent::FocusOut;
  if ((focusIn || focusOut) && IsMaskButton(watched)) MaskChange(watched);
  // Leaving a radio button restores the group's tab stop to the one that is on.
  if (focusOut) {
    if (const auto* button = qobject_cast<const QRadioButton*>(watched))
      SetRadioTabStops(*button->parentWidget());
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate(QObject* /*sender*/) {
  // The context menu of the preview: the image (at start) or the sprite.
  ShowImageItem.setText(QStringLiteral("Show image"));
  ShowSpriteItem.setText(QStringLiteral("Show sprite"));
  ShowQl4Item.setText(QStringLiteral("Show QL mode 4 sprite"));
  ShowQl8Item.setText(QStringLiteral("Show QL mode 8 sprite"));
  for (QAction* item : {&ShowImageItem, &ShowSpriteItem, &ShowQl4Item, &ShowQl8Item}) {
    item->setCheckable(true);
    viewGroup_.addAction(item);
    Img.addAction(item);
  }
  ShowImageItem.setChecked(true);
  Img.setContextMenuPolicy(Qt::ActionsContextMenu);
  OfferQlViews();
  CreateZoomItems();

  // The option groups' context menu opens the options dialog.
  OptionsItem.setText(QStringLiteral("Options\u2026"));
  for (QGroupBox* group : {&GroupBox1, &GroupBox2, &GroupBox3, &GroupBox4, &GroupBox5}) {
    group->addAction(&OptionsItem);
    group->setContextMenuPolicy(Qt::ActionsContextMenu);
  }

  connect(&preview_, &TPreviewLoader::Ready, this, &TForm1::PreviewReady);
  viewTimer_.setSingleShot(true);
  viewTimer_.setInterval(0);
  connect(&viewTimer_, &QTimer::timeout, this, &TForm1::RequestPreview);
  progressTimer_.setInterval(100);
  connect(&progressTimer_, &QTimer::timeout, this, &TForm1::ShowProgress);
}

void TForm1::CreateZoomItems() {
  auto* separator = new QAction(this);  // the window owns it
  separator->setSeparator(true);
  Img.addAction(separator);
  ZoomFitItem.setText(QStringLiteral("Zoom to fit"));
  ZoomFitItem.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  ZoomFitItem.setData(TImage::kFit);
  std::vector<QAction*> levels{&ZoomFitItem};
  for (int zoom = 1; zoom <= TImage::kMaxZoom; ++zoom) {
    QAction& item = ZoomItems[zoom - 1];
    item.setText(QStringLiteral("Zoom %1\u00D7").arg(zoom));
    item.setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + zoom)));
    item.setData(zoom);
    levels.push_back(&item);
  }
  for (QAction* item : levels) {
    item->setCheckable(true);
    zoomGroup_.addAction(item);
    Img.addAction(item);
    connect(item, &QAction::triggered, this, [this, item] { Img.SetZoom(item->data().toInt()); });
  }
  ZoomFitItem.setChecked(true);
  ZoomInItem.setText(QStringLiteral("Zoom in"));
  ZoomInItem.setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  ZoomOutItem.setText(QStringLiteral("Zoom out"));
  ZoomOutItem.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  for (QAction* item : {&ZoomInItem, &ZoomOutItem}) Img.addAction(item);
  connect(&ZoomInItem, &QAction::triggered, &Img, &TImage::ZoomIn);
  connect(&ZoomOutItem, &QAction::triggered, &Img, &TImage::ZoomOut);
  connect(&Img, &TImage::ZoomChanged, this, [this](int zoom) {
    (zoom == TImage::kFit ? ZoomFitItem : ZoomItems[zoom - 1]).setChecked(true);
  });
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int dx = std::max(0, width() - kSmallestWidth);
  const int dy = std::max(0, height() - kSmallestHeight);
  // The folder list and the file list take a quarter of the extra width
  // each, the preview the rest; all three the extra height.
  const int quarter = dx / 4;
  Dirs.setGeometry(8, 8, 145 + quarter, 97 + dy);
  DriveComboBox1.setGeometry(8, 114 + dy, 145 + quarter, 19);
  FilterComboBox1.setGeometry(8, 140 + dy, 145 + quarter, 21);
  Files.setGeometry(160 + quarter, 8, 145 + quarter, 153 + dy);
  Panel1.setGeometry(312 + 2 * quarter, 8, 169 + dx - 2 * quarter, 153 + dy);
  Img.setGeometry(1, 1, Panel1.width() - 2, Panel1.height() - 2);
  GroupBox1.move(120, 168 + dy);
  GroupBox2.move(8, 168 + dy);
  GroupBox3.move(288, 168 + dy);
  GroupBox4.move(160, 248 + dy);
  GroupBox5.move(8, 248 + dy);
  OptionsButton.move(392 + dx, 262 + dy);
  ConvertButton.move(392 + dx, 293 + dy);
}

void TForm1::FilesChange(QObject* sender) {
  const auto* list = qobject_cast<const TFileListBox*>(sender);
  if (list == nullptr) list = &Files;
  const QString fileName = list->FileName();
  if (fileName.isEmpty()) return;
  previewPath_ = fileName;
  RequestPreview();
}

void TForm1::FilesDirectoryRead(QObject* sender) {
  const auto* list = qobject_cast<const TFileListBox*>(sender);
  if (list == nullptr) list = &Files;
  if (list->FileName().isEmpty()) ClearPreview();
}

void TForm1::ViewChange(QObject* sender) {
  // A radio button that went off is followed by the one that came on.
  if (const auto* button = qobject_cast<const QRadioButton*>(sender);
      button && !button->isChecked())
    return;
  if (sender == &ShowImageItem || !ShowImageItem.isChecked()) viewTimer_.start();
}

void TForm1::RequestPreview() {
  viewTimer_.stop();
  if (previewPath_.isEmpty()) return;
  TPreviewRequest request;
  request.Path = ToPath(previewPath_);
  request.Size = Img.size();
  if (!ShowImageItem.isChecked()) {
    // The sprite as the system draws it: over what lies behind it, here the
    // panel's face.
    request.Kind = ShowQl4Item.isChecked()   ? TPreviewKind::Ql4
                   : ShowQl8Item.isChecked() ? TPreviewKind::Ql8
                                             : TPreviewKind::Sprite;
    request.Options = Options();
    request.Background = Panel1.palette().color(QPalette::Window).rgb();
  }
  // A click raises two events for one file: the picture is asked for once.
  if (preview_.Busy() && SamePicture(preview_.Last(), request)) return;
  preview_.Request(request);
  Img.setCursor(Qt::BusyCursor);
}

void TForm1::ClearPreview() {
  viewTimer_.stop();
  previewPath_.clear();
  preview_.Drop();
  Img.Clear();
  Img.setToolTip(QString());
  Img.unsetCursor();
}

void TForm1::PreviewReady(const QImage& picture, const QImage& fitted, const QString& error) {
  // A file that cannot be shown leaves the preview white, and says why in it
  // and in its tooltip.
  if (error.isEmpty())
    Img.ShowPicture(picture, preview_.Last().Background, fitted);
  else
    Img.Show(picture, error);
  Img.setToolTip(Img.Failure());
  Img.unsetCursor();
}

void TForm1::ConvertButtonClick(QObject* /*sender*/) {
  if (batch_) return;
  std::vector<TBatchFile> files;
  const int count = Files.count();
  for (int i = 0; i < count; ++i) {
    const QListWidgetItem* entry = Files.item(i);
    if (!entry->isSelected()) continue;
    const QString path = JoinPath(Dirs.Directory(), entry->text());
    files.push_back({entry->text(), ToPath(path)});
  }
  if (files.empty()) return;
  if (const QString fault = SettingsFault(); !fault.isEmpty()) {
    ShowMessage(QMessageBox::Warning, fault, {});
    return;
  }
  // Converted and reported in png2spr's order, whatever order the list shows.
  std::stable_sort(files.begin(), files.end(), [](const TBatchFile& a, const TBatchFile& b) {
    return NaturalLess(a.Path.filename().native(), b.Path.filename().native());
  });

  TJobOptions options;
  if (const auto refusal = JobOptions(options)) {
    ShowMessage(QMessageBox::Warning, QString::fromStdString(EscapedText(*refusal)), {});
    return;
  }
  // An output folder given without a path from the root lies in the files'
  // folder (the batch's rule); it is made before the first file is
  // converted.
  batchFolder_ = Dirs.Directory();
  auto run = std::make_unique<TBatchRun>(std::move(files), options, ToPath(batchFolder_));
  try {
    run->MakeOutputFolder();
  } catch (const std::exception& e) {
    ShowMessage(QMessageBox::Warning, QString::fromStdString(EscapedText(e.what())), {});
    return;
  }
  optionWarnings_ = JobOptionWarnings(GivenTexts(OptionTexts()), options);
  batch_ = std::move(run);
  connect(batch_.get(), &TBatchRun::Finished, this, &TForm1::BatchFinished, Qt::QueuedConnection);
  SetBatchControls(false);
  QApplication::setOverrideCursor(Qt::BusyCursor);

  // The progress dialog comes only for a batch that takes a while.
  const int total = static_cast<int>(batch_->Count());
  progress_ = new QProgressDialog(this);  // the window owns it; BatchFinished deletes it
  progress_->setWindowTitle(QStringLiteral("Convert"));
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->setRange(0, total);
  progress_->setMinimumDuration(kProgressDelayMs);
  progress_->setValue(0);
  progress_->setLabelText(QStringLiteral("%1 of %2 files done").arg(0).arg(total));
  connect(progress_, &QProgressDialog::canceled, this, &TForm1::CancelBatch);
  progressTimer_.start();
  emit BatchStarted();
  batch_->Start();
}

void TForm1::CancelBatch() {
  if (TBatchRun* run = batch_.get()) run->Cancel();
}

void TForm1::ShowProgress() {
  if (!batch_ || !progress_) return;
  const auto done = static_cast<int>(batch_->Done());
  if (batch_->Cancelled()) {
    progress_->setLabelText(QStringLiteral("Cancelling after the files in hand"));
    return;
  }
  progress_->setValue(done);
  progress_->setLabelText(
      QStringLiteral("%1 of %2 files done").arg(done).arg(static_cast<int>(batch_->Count())));
}

void TForm1::BatchFinished() {
  if (!batch_) return;
  progressTimer_.stop();
  delete progress_.data();
  const std::unique_ptr<TBatchRun> run = std::move(batch_);
  QApplication::restoreOverrideCursor();
  SetBatchControls(true);
  ReportBatch(*run);
}

void TForm1::SetBatchControls(bool enabled) {
  // What chooses the files or the options of a batch stays as it was while
  // the batch runs; the preview and its menu stay usable.
  for (QWidget* control : std::initializer_list<QWidget*>{
           &ConvertButton, &Dirs, &DriveComboBox1, &FilterComboBox1, &Files, &GroupBox1, &GroupBox2,
           &GroupBox3, &GroupBox4, &GroupBox5, &OptionsButton})
    control->setEnabled(enabled);
  if (enabled &&
      (QApplication::focusWidget() == nullptr || !isAncestorOf(QApplication::focusWidget())))
    ConvertButton.setFocus();
}

void TForm1::ReportBatch(const TBatchRun& run) {
  // One line per message, as png2spr prints it after its name.
  QStringList lines;
  for (const std::string& warning : optionWarnings_)
    lines << QStringLiteral("warning: ") + QString::fromStdString(EscapedText(warning));
  std::size_t converted = 0;
  std::size_t started = 0;
  for (std::size_t i = 0; i < run.Count(); ++i) {
    const TBatchOutcome& outcome = run.Outcomes()[i];
    if (outcome.Started) ++started;
    if (outcome.Converted) ++converted;
    for (const std::string& message : outcome.Messages)
      lines << run.Files()[i].Name + QStringLiteral(": ") + QString::fromStdString(message);
  }
  // A batch that went as it should says nothing; one cancelled says how many
  // files it did not start.
  if (lines.isEmpty() && started == run.Count()) return;

  QString text = QStringLiteral("Converted %1 of %2 files in %3.")
                     .arg(converted)
                     .arg(run.Count())
                     .arg(QDir::toNativeSeparators(batchFolder_));
  if (started < run.Count())
    text += QStringLiteral(" Cancelled: %1 not started.").arg(run.Count() - started);
  const bool failed = converted < started;
  QStringList shown = lines.mid(0, kReportLines);
  if (lines.size() > kReportLines)
    shown << QStringLiteral("\u2026 and %1 more (Show Details)").arg(lines.size() - kReportLines);
  ShowMessage(failed ? QMessageBox::Warning : QMessageBox::Information, text,
              shown.join(QLatin1Char('\n')));
  if (lines.size() > kReportLines) report_->setDetailedText(lines.join(QLatin1Char('\n')));
}

void TForm1::ShowMessage(QMessageBox::Icon icon, const QString& text, const QString& details) {
  auto* box = new QMessageBox(icon, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok,
                              this);  // the window owns it; it goes when closed
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setTextFormat(Qt::PlainText);
  if (!details.isEmpty()) box->setInformativeText(details);
  box->setWindowModality(Qt::WindowModal);
  report_ = box;
  box->open();
}

void TForm1::MaskChange(QObject* /*sender*/) {
  ShadowCheck.setEnabled(AlphaButton.isChecked());
}

QString TForm1::SettingsFault() const {
  // The name is written into assembler source only; a binary file holds none.
  if (AssemblyButton.isChecked()) {
    if (const std::string fault = LabelNameFault(NameEdit.text().toStdString()); !fault.empty())
      return QString::fromStdString(EscapedText(fault));
  }
  for (const auto& [edit, axis] : {std::pair{&XOEdit, "x"}, std::pair{&YOEdit, "y"}}) {
    if (edit->hasAcceptableInput()) continue;
    return QStringLiteral(
               "The origin %1 \"%2\" is no number: give a whole number, decimal or "
               "hexadecimal after $ or 0x, or -1 or nothing for the centre.")
        .arg(QLatin1String(axis), QString::fromStdString(EscapedText(edit->text().toStdString())));
  }
  return {};
}

TConvertOptions TForm1::Options() const {
  if (TJobOptions job; !JobOptions(job)) return job.Convert;
  TConvertOptions options;
  options.ColourMode = Mode16Button.isChecked() ? cm16 : Mode32Button.isChecked() ? cm32 : cm64;
  options.Binary = BinaryButton.isChecked();
  options.UnderscoreSeparator = SepBox.isChecked();
  options.MaskMode = BitmaskButton.isChecked() ? mmBitmask
                     : AlphaButton.isChecked() ? mmAlpha
                                               : mmSolid;
  options.SpriteName = NameEdit.text().toStdString();
  const TOrigin origin = ParseOriginTexts(XOEdit.text().toStdString(), YOEdit.text().toStdString());
  options.OriginX = origin.X;
  options.OriginY = origin.Y;
  options.RLE = RLECheck.isChecked();
  // Enabled by the mask alone: a batch that disables the group box for a
  // while does not turn the shadow off.
  options.Shadow = ShadowCheck.isEnabledTo(&GroupBox5) && ShadowCheck.isChecked();
  return options;
}

}  // namespace sprconv

namespace sprconv {

TOptionTexts TForm1::OptionTexts() const {
  TOptionTexts texts = dialogTexts_;
  const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  texts["mode"] = Mode16Button.isChecked() ? "16" : Mode32Button.isChecked() ? "32" : "64";
  texts["mask"] = BitmaskButton.isChecked() ? "bitmask"
                  : AlphaButton.isChecked() ? "alpha"
                                            : "solid";
  texts["format"] = AssemblyButton.isChecked() ? "asm" : "spr";
  texts["underscore"] = flag(SepBox.isChecked());
  texts["name"] = NameEdit.text().toStdString();
  texts["origin-x"] = XOEdit.text().toStdString();
  texts["origin-y"] = YOEdit.text().toStdString();
  texts["no-rle"] = flag(!RLECheck.isChecked());
  texts["shadow"] = flag(ShadowCheck.isChecked());
  return texts;
}

std::optional<std::string> TForm1::JobOptions(TJobOptions& job) const {
  TOptionTexts texts = OptionTexts();
  // The window's blank origin is the centre; its shadow counts with the
  // alpha mask only, which alone offers it.
  for (const char* name : {"origin-x", "origin-y"})
    if (QString::fromStdString(texts[name]).trimmed().isEmpty()) texts[name] = "-1";
  if (!AlphaButton.isChecked()) texts["shadow"] = "false";
  return SettleJobOptions(GivenTexts(texts), job);
}

void TForm1::OpenOptions() {
  if (optionsDialog_ != nullptr) {
    optionsDialog_->raise();
    optionsDialog_->activateWindow();
    return;
  }
  auto* dialog = new TOptionsDialog(dialogTexts_, this);  // the window owns it; it goes when closed
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  optionsDialog_ = dialog;
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    dialogTexts_ = dialog->Texts();
    SaveSettings();
    OfferQlViews();
    ViewChange(dialog);
  });
  dialog->open();
  dialog->activateWindow();
}

void TForm1::OfferQlViews() {
  // As --ql asks, whether or not the other options fit together.
  const auto ql = dialogTexts_.find("ql");
  const auto modes = ql != dialogTexts_.end() ? ParseQlModes(ql->second) : std::nullopt;
  ShowQl4Item.setEnabled(modes && modes->Mode4);
  ShowQl8Item.setEnabled(modes && modes->Mode8);
  // A view that is no longer offered gives way to the sprite's.
  for (QAction* item : {&ShowQl4Item, &ShowQl8Item})
    if (item->isChecked() && !item->isEnabled()) ShowSpriteItem.setChecked(true);
}

void TForm1::Note(const QString& note) {
  settingsNotes_ << note;
  std::fprintf(stderr, "sprite-converter: %s\n", EscapedText(note.toStdString()).c_str());
}

void TForm1::LoadSettings() {
  loadingSettings_ = true;
  const QString path = SettingsFilePath();
  QSettings settings(path, QSettings::IniFormat);
  if (settings.status() != QSettings::NoError)
    Note(path + QStringLiteral(": cannot be read as settings; the defaults are used"));
  for (const QString& key : settings.allKeys()) {
    // A value with a comma reads as a list when written without quotes.
    const QVariant value = settings.value(key);
    const QString text = value.typeId() == QMetaType::QStringList
                             ? value.toStringList().join(QLatin1Char(','))
                             : value.toString();
    const auto ignored = [&](const QString& why) {
      Note(QStringLiteral("%1: %2=%3 ignored: %4").arg(path, key, text, why));
    };
    if (key == QLatin1String(kFolderKey)) {
      if (!Dirs.SetDirectory(text)) ignored(QStringLiteral("no such folder"));
      continue;
    }
    const std::string name = key.toStdString();
    const TOptionSpec* spec = FindOption(name);
    if (spec == nullptr || !spec->Setting) {
      ignored(QStringLiteral("no setting of that name"));
      continue;
    }
    if (name != "origin-x" && name != "origin-y" && name != "name") {
      if (const auto fault = SettingFault(*spec, text.toStdString())) {
        ignored(QString::fromStdString(*fault));
        continue;
      }
    }
    if (!InMainControls(name)) {
      dialogTexts_[name] = text.toStdString();
    } else if (!ApplyMainSetting(name, text)) {
      ignored(name == "name" ? QStringLiteral("no valid label")
                             : QStringLiteral("no whole number, decimal or hexadecimal"));
    }
  }
  MaskChange(this);
  OfferQlViews();
  loadingSettings_ = false;
}

bool TForm1::ApplyMainSetting(const std::string& name, const QString& text) {
  const bool on = text == QLatin1String("true");
  if (name == "mode") {
    (text == QLatin1String("16")   ? Mode16Button
     : text == QLatin1String("32") ? Mode32Button
                                   : Mode64Button)
        .setChecked(true);
  } else if (name == "mask") {
    (text == QLatin1String("bitmask") ? BitmaskButton
     : text == QLatin1String("alpha") ? AlphaButton
                                      : SolidButton)
        .setChecked(true);
  } else if (name == "format") {
    (text == QLatin1String("asm") ? AssemblyButton : BinaryButton).setChecked(true);
  } else if (name == "underscore") {
    SepBox.setChecked(on);
  } else if (name == "no-rle") {
    RLECheck.setChecked(!on);
  } else if (name == "shadow") {
    ShadowCheck.setChecked(on);
  } else {
    // The edits take what their validators take, as if typed.
    QLineEdit& edit = name == "name" ? NameEdit : name == "origin-x" ? XOEdit : YOEdit;
    QString copy = text;
    int position = 0;
    if (edit.validator()->validate(copy, position) != QValidator::Acceptable) return false;
    edit.setText(text);
  }
  return true;
}

void TForm1::SaveSettings() {
  if (loadingSettings_) return;
  QSettings settings(SettingsFilePath(), QSettings::IniFormat);
  for (const auto& [name, text] : OptionTexts())
    settings.setValue(QString::fromStdString(name), QString::fromStdString(text));
  settings.setValue(QLatin1String(kFolderKey), Dirs.Directory());
  settings.sync();
}

}  // namespace sprconv
