// TCopyDataPort on Windows: the window is found by its caption and WM_COPYDATA carries the block.
#include "vclcopydata.h"

#include "vclform.h"
#include "vclwin32.h"

/// The window listens while it has a caption: the platform itself delivers WM_COPYDATA to it.
class TCopyDataListener {};

TCopyDataListener* TCopyDataPort::NewListener(TForm*, std::u16string_view) { return new TCopyDataListener(); }

void TCopyDataPort::DropListener(TCopyDataListener* listener) { delete listener; }

// Windows has no socket for this: the caption is the window's name itself.
std::string TCopyDataPort::GetSocketName(std::u16string_view) { return std::string(); }

bool TCopyDataPort::Send(std::u16string_view caption, std::uintptr_t dwdata, const void* data, std::uint32_t size,
                         std::intptr_t* result, int timeoutms) {
  if (caption.empty() || size > MaxDataSize || (size && !data)) return false;
  HWND window = FindWindowW(nullptr, vclwin::W(caption).c_str());
  if (!window) return false;
  COPYDATASTRUCT block{};
  block.dwData = dwdata;
  block.cbData = size;
  block.lpData = const_cast<void*>(data);
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block), SMTO_ABORTIFHUNG,
                           static_cast<UINT>(timeoutms > 0 ? timeoutms : 0), &answer))
    return false;
  if (result) *result = static_cast<std::intptr_t>(answer);
  return true;
}
