// Norvane.exe as a Windows program: started in a folder of its own and driven from here only with messages another process can send.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tracepacketwriter.h"

namespace {

/// A path of the build (a host path under Wine, where the root is drive Z:) as Windows names it.
std::wstring WindowsPath(const std::string& path) {
  std::wstring out = path.size() && path[0] == '/' ? L"Z:" : L"";
  for (char c : path) out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

std::string Slurp(const std::wstring& path) {
  std::string out;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return out;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &n, nullptr) && n > 0) out.append(buffer, n);
  CloseHandle(file);
  return out;
}

/// Waits for `done` up to `seconds`, guarding against a hang only.
bool WaitFor(const std::function<bool()>& done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

std::vector<HWND> Children(HWND parent, const wchar_t* windowclass) {
  struct FIND {
    const wchar_t* windowclass;
    std::vector<HWND> found;
  } find{windowclass, {}};
  EnumChildWindows(
      parent,
      [](HWND window, LPARAM data) -> BOOL {
        auto* f = reinterpret_cast<FIND*>(data);
        wchar_t name[64];
        if (GetClassNameW(window, name, 64) && lstrcmpiW(name, f->windowclass) == 0) f->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

std::wstring TextOf(HWND window) {
  LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  LRESULT got = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(got));
  return text;
}

/// The pages' texts (their ends), to tell what the window said when a step failed.
std::string Narrow(HWND window) {
  std::string out;
  for (HWND page : Children(window, L"RICHEDIT50W")) {
    std::wstring text = TextOf(page);
    if (text.size() > 600) text = text.substr(text.size() - 600);
    out += "\n--- page:\n";
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  }
  return out;
}

/// A message box of the process (an exception it showed): the window class of dialogs.
bool HasMessageBox(DWORD process) {
  struct FIND {
    DWORD process;
    bool found;
  } find{process, false};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* f = reinterpret_cast<FIND*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[16];
        if (owner == f->process && GetClassNameW(window, name, 16) && lstrcmpW(name, L"#32770") == 0) f->found = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

class NorvaneExe : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder = std::wstring(temp) + L"norvaneexe-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring build = WindowsPath(NORVANE_EXE_DIR);
    for (const wchar_t* name : {L"Norvane.exe", L"scraperweb.xml", L"ws_publicip.xml"})
      ASSERT_TRUE(CopyFileW((build + L"\\" + name).c_str(), (folder + L"\\" + name).c_str(), FALSE));
  }

  void TearDown() override {
    if (process.hProcess) {
      if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, 10000);
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
    }
  }

  /// Starts the program with `caption` on its command line; its window, or null.
  HWND Start(const std::wstring& caption) {
    std::wstring commandline = L"\"" + folder + L"\\Norvane.exe\" " + caption;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, commandline.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process))
      return nullptr;
    HWND window = nullptr;
    WaitFor([&]() {
      window = FindWindowW(nullptr, caption.c_str());
      return window != nullptr || HasMessageBox(process.dwProcessId) ||
             WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
    }, 60);
    return window;
  }

  std::wstring folder;
  PROCESS_INFORMATION process{};
};

TEST_F(NorvaneExe, StartsShowsACopyDataLineSavesThePageAndClosesStoringItsSettings) {
  const std::wstring caption = L"NorvaneExe" + std::to_wstring(GetCurrentProcessId());
  HWND window = Start(caption);
  ASSERT_FALSE(HasMessageBox(process.dwProcessId)) << "the program showed a message box";
  ASSERT_NE(window, nullptr) << "no window captioned as the command line says";

  // The first start writes the same settings file as the Linux build.
  const std::wstring ini = folder + L"\\Norvane.ini";
  const std::string golden = Slurp(WindowsPath(NORVANE_GOLDEN_INI));
  ASSERT_FALSE(golden.empty());
  EXPECT_TRUE(WaitFor([&]() { return Slurp(ini) == golden; }, 60)) << Slurp(ini);

  // A line handed over by WM_COPYDATA from another program reaches the root's page.
  tracepacketwriter::BYTES packet = tracepacketwriter::Packet(0, 0, 0x82, std::string("copied by a window message"));
  std::wstring packetfile = folder + L"\\packet.bin";
  {
    HANDLE file = CreateFileW(packetfile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, packet.data(), static_cast<DWORD>(packet.size()), &written, nullptr);
    CloseHandle(file);
  }
  std::wstring sender = L"\"" + WindowsPath(NORVANE_SENDER_EXE) + L"\" " + caption + L" \"" + packetfile + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION sent{};
  ASSERT_TRUE(CreateProcessW(nullptr, sender.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &sent));
  ASSERT_EQ(WaitForSingleObject(sent.hProcess, 60000), WAIT_OBJECT_0);
  DWORD sentstatus = 1;
  GetExitCodeProcess(sent.hProcess, &sentstatus);
  CloseHandle(sent.hProcess);
  CloseHandle(sent.hThread);
  EXPECT_EQ(sentstatus, 0u) << "the sender found no window or got no answer";

  auto pageWith = [&](const std::wstring& text) -> HWND {
    for (HWND page : Children(window, L"RICHEDIT50W")) {
      if (TextOf(page).find(text) != std::wstring::npos) return page;
    }
    return nullptr;
  };
  EXPECT_TRUE(WaitFor([&]() { return pageWith(L"copied by a window message") != nullptr; }, 60));

  // The root's node selected and Save clicked, as the user would: the page is written as RTF.
  std::vector<HWND> trees = Children(window, WC_TREEVIEWW);
  ASSERT_EQ(trees.size(), 1u);
  auto root = reinterpret_cast<HTREEITEM>(SendMessageW(trees[0], TVM_GETNEXTITEM, TVGN_ROOT, 0));
  ASSERT_NE(root, nullptr);
  SendMessageW(trees[0], TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
  HWND save = nullptr;
  for (HWND button : Children(window, L"BUTTON")) {
    if (TextOf(button) == L"Save") save = button;
  }
  ASSERT_NE(save, nullptr);
  SendMessageW(save, BM_CLICK, 0, 0);
  std::string rtf;
  EXPECT_TRUE(WaitFor([&]() {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\savedir\\*.rtf").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    rtf = Slurp(folder + L"\\savedir\\" + found.cFileName);
    return rtf.find("copied by a window message") != std::string::npos;
  }, 60)) << rtf << Narrow(window);
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  // Level 2 (0x82, coloured) is green: its colour is in the table, and the line is written in it.
  size_t table = rtf.find("\\colortbl");
  ASSERT_NE(table, std::string::npos);
  size_t green = rtf.find("\\red0\\green128\\blue0;", table);
  ASSERT_NE(green, std::string::npos) << rtf;
  int index = 0;
  for (size_t at = table; (at = rtf.find(';', at + 1)) != std::string::npos && at < green;) index++;
  size_t line = rtf.find("copied by a window message");
  size_t colour = rtf.rfind("\\cf", line);
  ASSERT_NE(colour, std::string::npos);
  EXPECT_EQ(std::atoi(rtf.c_str() + colour + 3), index) << rtf;

  // WM_CLOSE from another program closes it; it stores its settings as it goes.
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0) << "still running after WM_CLOSE";
  EXPECT_FALSE(Slurp(ini).empty());
  EXPECT_EQ(FindWindowW(nullptr, caption.c_str()), nullptr);
}

}  // namespace
