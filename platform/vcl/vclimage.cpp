// TImage without a toolkit: the picture's size, pixels and list index.
#include "vclimage.h"

void TImage::SetPicture(int width, int height, const std::vector<std::uint32_t>& newpixels, int index) {
  // Anything but exactly width x height pixels (3 x 2 needs 6), or a side of zero or less, clears
  // the picture instead.
  if (width <= 0 || height <= 0 || newpixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    ClearPicture();
    return;
  }
  picturewidth = width;
  pictureheight = height;
  pixels = newpixels;
  imageindex = index;
  PictureChanged();
}

void TImage::ClearPicture() {
  // Back to no pixels and index -1, so HasPicture turns false; the widget is then told.
  Clean();
  PictureChanged();
}

void TImage::Clean() {
  picturewidth = 0;
  pictureheight = 0;
  pixels.clear();
  imageindex = -1;
}
