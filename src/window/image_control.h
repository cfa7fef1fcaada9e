// The preview control: blank until something is drawn, then a bitmap that
// keeps the last picture.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <span>

namespace sprconv {

class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  // The drawing surface. Its first use creates a white bitmap of the control's
  // size at that moment; the control shows the bitmap from then on.
  QImage& Canvas();
  // True until the canvas is first used: the control then shows nothing and
  // its holder's face shows through.
  bool Blank() const { return bitmap_.isNull(); }
  // The bitmap shown, a null image while blank.
  const QImage& PreviewImage() const { return bitmap_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage bitmap_;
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
