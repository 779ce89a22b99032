// TCopyDataPort without a toolkit: the port of a form, listening while the form has a caption.
#include "vclcopydata.h"

TCopyDataPort::TCopyDataPort(TForm* newform) {
  Clean();
  form = newform;
}

TCopyDataPort::~TCopyDataPort() {
  DropListener(listener);
  Clean();
}

bool TCopyDataPort::Listen(std::u16string_view caption) {
  DropListener(listener);
  listener = nullptr;
  if (caption.empty() || !form) return true;
  listener = NewListener(form, caption);
  return listener != nullptr;
}

bool TCopyDataPort::IsListening() const { return listener != nullptr; }

void TCopyDataPort::Clean() {
  form = nullptr;
  listener = nullptr;
}
