// TImage on a widget that paints the picture's pixels.
#include "vclimage.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "vclqt.h"

/// The image's widget: paints the picture in its middle.
class TImageWidget : public QWidget {
 public:
  TImageWidget() = default;
  TImage* image = nullptr;
  QImage picture;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (picture.isNull()) return;
    QPainter painter(this);
    painter.drawImage((width() - picture.width()) / 2, (height() - picture.height()) / 2, picture);
  }
};

static TImageWidget* NewImageWidget() {
  vclqt::EnsureApplication();
  return new TImageWidget();
}

TImage::TImage(TComponent* owner) : TControl(owner, vclqt::Native(NewImageWidget())) {
  Clean();
  if (auto* widget = static_cast<TImageWidget*>(vclqt::Widget(GetNative()))) widget->image = this;
}

TImage::~TImage() {
  if (auto* widget = static_cast<TImageWidget*>(vclqt::Widget(GetNative()))) widget->image = nullptr;
  Clean();
}

void TImage::SetPicture(int width, int height, const std::vector<std::uint32_t>& newpixels, int index) {
  if (width <= 0 || height <= 0 || newpixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    ClearPicture();
    return;
  }
  picturewidth = width;
  pictureheight = height;
  pixels = newpixels;
  imageindex = index;
  if (auto* widget = static_cast<TImageWidget*>(vclqt::Widget(GetNative()))) {
    // A copy of the pixels: the control's own vector may change while Qt still paints.
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; y++) {
      auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < width; x++) row[x] = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    widget->picture = picture;
    widget->update();
  }
}

void TImage::ClearPicture() {
  Clean();
  if (auto* widget = static_cast<TImageWidget*>(vclqt::Widget(GetNative()))) {
    widget->picture = QImage();
    widget->update();
  }
}

void TImage::Repaint() {
  if (QWidget* widget = vclqt::Widget(GetNative())) widget->repaint();
}

void TImage::Clean() {
  picturewidth = 0;
  pictureheight = 0;
  pixels.clear();
  imageindex = -1;
}

bool TImage::HandleNativeEvent(TNativeEvent* event) { return TControl::HandleNativeEvent(event); }
