#include "image_control.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <stdexcept>

#include "text/utf8_text.h"

namespace sprconv {

TImage::TImage(QWidget* parent) : QWidget(parent) {
  // While blank nothing is painted, so the holder's face shows through.
  setAutoFillBackground(false);
}

void TImage::Show(const QImage& picture, const QString& failure) {
  bitmap_ = picture.convertToFormat(QImage::Format_RGB32);
  failure_ = QString::fromStdString(EscapedText(failure.toStdString()));
  update();
}

void TImage::Clear() {
  bitmap_ = QImage();
  failure_.clear();
  update();
}

void TImage::paintEvent(QPaintEvent* /*event*/) {
  if (bitmap_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, bitmap_);
  if (failure_.isEmpty()) return;
  // Black on the white picture of a failure; a long word (a path) is broken
  // where it must be.
  constexpr int kMargin = 6;
  QTextOption layout(Qt::AlignCenter);
  layout.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  painter.setPen(Qt::black);
  painter.drawText(QRectF(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin)), failure_, layout);
}

void DrawRgba(QImage& canvas, int left, int top, int width, int height,
              std::span<const std::uint8_t> rgba) {
  if (canvas.format() != QImage::Format_RGB32 && canvas.format() != QImage::Format_ARGB32)
    throw std::invalid_argument("the canvas must hold 32-bit pixels");
  if (width < 0 || height < 0 ||
      rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    throw std::invalid_argument("fewer pixels than the picture's size");
  // The part of the picture that lands on the canvas.
  const int x0 = std::max(0, -left);
  const int y0 = std::max(0, -top);
  const int x1 = std::min(width, canvas.width() - left);
  const int y1 = std::min(height, canvas.height() - top);
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* src =
        rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x0)) *
                          4;
    auto* dst = reinterpret_cast<QRgb*>(canvas.scanLine(top + y)) + left + x0;
    for (int x = x0; x < x1; ++x, src += 4, ++dst) {
      const unsigned a = src[3];
      if (a == 255) {
        *dst = qRgb(src[0], src[1], src[2]);
      } else if (a != 0) {
        const auto blend = [a](unsigned s, unsigned d) {
          return static_cast<int>((s * a + d * (255 - a) + 127) / 255);
        };
        const QRgb old = *dst;
        *dst = qRgb(blend(src[0], static_cast<unsigned>(qRed(old))),
                    blend(src[1], static_cast<unsigned>(qGreen(old))),
                    blend(src[2], static_cast<unsigned>(qBlue(old))));
      }
    }
  }
}

}  // namespace sprconv
