// The program's one window: a folder list, a drive and a file-type selector,
// a file list with a preview of its current file, the conversion options and
// the "Convert" button that converts every selected file.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStyle>
#include <QWidget>

#include <memory>

#include "file_controls.h"
#include "image_control.h"
#include "png/png_image.h"
#include "sprite/sprite_types.h"
#include "version.h"

namespace sprconv {

// The name the desktop shows for the running program.
inline constexpr char kApplicationTitle[] = "SMSQ/E sprite converter";
// The window's title: the version and a short notice.
inline constexpr char kWindowTitle[] =
    "SMSQ/E sprite converter v" SC_VERSION_TEXT " \u2014 PNG to SMSQ/E sprites";
// The file types the filter selector offers: description and pattern pairs.
inline constexpr char kFileFilter[] = "PNG Files (*.png)|*.png|All Files (*.*)|*.*";

class TForm1 : public QWidget {
  Q_OBJECT

  // The look of the group boxes; made before and released after them.
  std::unique_ptr<QStyle> groupBoxStyle_;

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The controls, in the order they are made. Each names its holder (the
  // window, the panel or a group box), which is always made before it.
  QPushButton ConvertButton{this};
  TDirectoryListBox Dirs{this};
  TDriveComboBox DriveComboBox1{this};
  TFilterComboBox FilterComboBox1{this};
  TFileListBox Files{this};
  QFrame Panel1{this};
  TImage Img{&Panel1};
  QGroupBox GroupBox1{this};
  QRadioButton Mode16Button{&GroupBox1};
  QRadioButton Mode32Button{&GroupBox1};
  QRadioButton Mode64Button{&GroupBox1};
  QGroupBox GroupBox2{this};
  QRadioButton AssemblyButton{&GroupBox2};
  QRadioButton BinaryButton{&GroupBox2};
  QCheckBox SepBox{&GroupBox2};
  QGroupBox GroupBox3{this};
  QRadioButton BitmaskButton{&GroupBox3};
  QRadioButton AlphaButton{&GroupBox3};
  QRadioButton SolidButton{&GroupBox3};
  QGroupBox GroupBox4{this};
  QLabel Label1{&GroupBox4};
  QLabel Label2{&GroupBox4};
  QLabel Label3{&GroupBox4};
  QLabel Label4{&GroupBox4};
  QLineEdit NameEdit{&GroupBox4};
  QLineEdit XOEdit{&GroupBox4};
  QLineEdit YOEdit{&GroupBox4};
  QGroupBox GroupBox5{this};
  QCheckBox RLECheck{&GroupBox5};
  QCheckBox ShadowCheck{&GroupBox5};

  // The event handlers. Sender is the control that raised the event.
  // Creates the image object shared by the preview and the conversions.
  void FormCreate(QObject* sender);
  // Shows the file list's current file, when it is selected, in the preview.
  void FilesChange(QObject* sender);
  // Converts every selected file of the list, skipping those that fail.
  void ConvertButtonClick(QObject* sender);
  // Offers the shadow only with the alpha mask; its tick is left alone.
  void MaskChange(QObject* sender);

  // Whether every caption of a check box, radio button and label fits inside
  // its control in the window's font.
  bool CaptionsFit() const;

  // The options the controls give for one conversion.
  TConvertOptions Options() const;
  // The image last loaded by the preview or a conversion.
  const TPngImage& Png() const { return *PNG; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The smallest font size, in half points, and the narrowest stretch, in
  // percent, tried for the captions to fit.
  static constexpr int kSmallestFontHalfPoints = 12;
  static constexpr int kNarrowestFontStretch = 75;

  void CreateControls();
  void ChooseFont();
  void ConnectEvents();
  bool IsMaskButton(const QObject* object) const;

  std::unique_ptr<TPngImage> PNG;
};

}  // namespace sprconv
