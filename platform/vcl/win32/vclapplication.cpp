// TApplication on the Win32 message loop: start-up, idle calls, minimising and the program's path.
#include "vclapplication.h"

#include <clocale>
#include <cstdio>

#include "vclform.h"
#include "vclwin32.h"

namespace {
/// The idle handler asked to be called again before the loop waits for a message.
bool idleagain = false;
}  // namespace

void TApplication::Initialize() {
  if (initialized) return;
  initialized = true;
  vclwin::EnsureApplication();
  vclwin::Parking();
  std::setlocale(LC_NUMERIC, "C");
}

void TApplication::RunLoop() {
  MSG message;
  while (!terminated) {
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      Idle();
      if (terminated) break;
      if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) && !idleagain) WaitMessage();
      continue;
    }
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void TApplication::Terminate() {
  terminated = true;
  // Wakes a loop that waits for a message.
  PostMessageW(vclwin::Parking(), WM_NULL, 0, 0);
}

void TApplication::ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      terminated = true;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

UnicodeString TApplication::GetExeName() const {
  wchar_t path[32768];
  DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof(path) / sizeof(path[0])));
  return vclwin::U(path, length);
}

void TApplication::ShowException(const Exception& exception) {
  std::wstring text = vclwin::W(exception.Message);
  std::fprintf(stderr, "%ls\n", text.c_str());
  MessageBoxW(mainform ? vclwin::H(mainform->GetNative()) : nullptr, text.c_str(), L"", MB_OK | MB_ICONERROR);
}

void TApplication::Idle() {
  idleagain = false;
  if (!OnIdle) return;
  bool done = true;
  OnIdle(this, done);
  idleagain = !done;
}
