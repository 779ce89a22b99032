// TImageList: pictures held as pixels.
#include "vclimagelist.h"

#include "vclimage.h"

TImageList::TImageList(TComponent* owner) : TComponent(owner) { Clean(); }

TImageList::~TImageList() { Clean(); }

bool TImageList::SetSize(int newwidth, int newheight) {
  // The size is fixed once a picture is in, as every stored picture must keep width x height
  // pixels; zero sides are allowed.
  if (!images.empty() || newwidth < 0 || newheight < 0) return false;
  width = newwidth;
  height = newheight;
  return true;
}

int TImageList::Add(const std::vector<std::uint32_t>& pixels) {
  // With the default 16 x 16 exactly 256 pixels are needed; a zero side accepts only an empty
  // vector.
  if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return -1;
  images.push_back(pixels);
  return GetCount() - 1;
}

const std::vector<std::uint32_t>* TImageList::GetPixels(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &images[static_cast<size_t>(index)];
}

bool TImageList::GetBitmap(int index, TImage* image) const {
  const std::vector<std::uint32_t>* pixels = GetPixels(index);
  if (!image || !pixels) return false;
  // The list's size and this index go with the copy, so the image reports the index through
  // GetImageIndex.
  image->SetPicture(width, height, *pixels, index);
  return true;
}

void TImageList::Clean() {
  // The platform's lists start at 16 x 16.
  width = 16;
  height = 16;
  images.clear();
}
