// The preview control: blank until a picture is shown, then the picture
// until another one comes or the control is cleared; over a picture that
// stands for a failure, the failure's text.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <span>

namespace sprconv {

class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  // Shows the picture, drawn at the control's top-left corner, and over it,
  // when failure is not empty, why there is no better picture: in black,
  // centred and wrapped to the control, with control characters and bytes
  // that are no UTF-8 escaped (EscapedText).
  void Show(const QImage& picture, const QString& failure = {});
  // Shows nothing again: the holder's face shows through.
  void Clear();
  // True while nothing is shown.
  bool Blank() const { return bitmap_.isNull(); }
  // The bitmap shown, a null image while blank; without the failure's text.
  const QImage& PreviewImage() const { return bitmap_; }
  // The failure's text as it is drawn, empty when there is none.
  const QString& Failure() const { return failure_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage bitmap_;
  QString failure_;
};

// Draws width x height pixels of 8-bit RGBA, rows top to bottom, onto canvas
// with their top-left corner at (left, top), clipped to the canvas. Each
// colour channel is blended over what the canvas holds by its alpha a:
//   out = (src * a + dst * (255 - a) + 127) / 255   (integer division)
// which is the exact blend rounded to the nearest integer; a 50% black pixel
// (alpha 128) over white gives 127.
void DrawRgba(QImage& canvas, int left, int top, int width, int height,
              std::span<const std::uint8_t> rgba);

}  // namespace sprconv
