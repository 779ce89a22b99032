// Norvane.exe as a Windows program: started in a folder of its own and driven from here only with messages another process can send.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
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

/// A control's text, asked with a time-out: a window that stopped answering gives no text
/// instead of hanging the test.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"";
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, 5000, &got))
    return L"";
  text.resize(std::min(static_cast<size_t>(got), static_cast<size_t>(length)));
  return text;
}

/// A message to a control of the program, with the same time-out.
LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 5000, &result)) return 0;
  return static_cast<LRESULT>(result);
}

std::string Ascii(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

/// The pages' texts (their ends), to tell what the window said when a step failed.
std::string Narrow(HWND window) {
  std::string out;
  for (HWND page : Children(window, L"RICHEDIT50W")) {
    std::wstring text = TextOf(page);
    if (text.size() > 600) text = text.substr(text.size() - 600);
    out += "\n--- page:\n" + Ascii(text);
  }
  return out;
}

/// A message box of the process (an exception it showed: dialogs' window class), with its text.
bool MessageBoxOf(DWORD process, std::wstring& text) {
  struct FIND {
    DWORD process;
    HWND found;
  } find{process, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* f = reinterpret_cast<FIND*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[16];
        if (owner == f->process && GetClassNameW(window, name, 16) && lstrcmpW(name, L"#32770") == 0) f->found = window;
        return f->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&find));
  if (!find.found) return false;
  text = TextOf(find.found);
  for (HWND label : Children(find.found, L"Static")) text += L" | " + TextOf(label);
  return true;
}

/// The settings file's text with the first `key=` line's value replaced.
std::string WithIniValue(std::string ini, const std::string& key, const std::string& value) {
  size_t at = ini.find("\n" + key + "=");
  if (at == std::string::npos) return ini;
  at += key.size() + 2;
  return ini.replace(at, ini.find_first_of("\r\n", at) - at, value);
}

bool Spit(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  return ok;
}

/// The host's path of a Windows path: Wine's own conversion (kernel32's wine_get_unix_file_name).
std::string HostPath(const std::wstring& path) {
  using CONVERT = char*(CDECL*)(const WCHAR*);
  auto convert = reinterpret_cast<CONVERT>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return "";
  char* converted = convert(path.c_str());
  if (!converted) return "";
  std::string out = converted;
  HeapFree(GetProcessHeap(), 0, converted);
  return out;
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
    caption = L"NorvaneExe" + std::to_wstring(GetCurrentProcessId());
    golden = Slurp(WindowsPath(NORVANE_GOLDEN_INI));
    ASSERT_FALSE(golden.empty());
  }

  void TearDown() override {
    if (process.hProcess) {
      if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, 10000);
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
    }
  }

  /// Waits for `done` up to `seconds`, a bound against a hang only. A message box of the
  /// program (an exception it showed) fails the test at once, whatever the wait is for.
  [[nodiscard]] bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      std::wstring box;
      if (process.hProcess && MessageBoxOf(process.dwProcessId, box)) {
        ADD_FAILURE() << "the program showed a message box: " << Ascii(box);
        return false;
      }
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  bool Exited(HANDLE handle) { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }

  /// Starts the program with the test's caption on its command line; its window, or null.
  HWND Start() {
    std::wstring commandline = L"\"" + folder + L"\\Norvane.exe\" " + caption;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, commandline.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process))
      return nullptr;
    HWND window = nullptr;
    // The caption is given after the start-up, which opens the selected UDP port first.
    if (!WaitFor([&]() {
          window = FindWindowW(nullptr, caption.c_str());
          return window != nullptr || Exited(process.hProcess);
        }))
      return nullptr;
    return window;
  }

  /// WM_CLOSE from another program; true once the program ended.
  [[nodiscard]] bool Close(HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return WaitFor([&]() { return Exited(process.hProcess); });
  }

  std::wstring folder;
  std::wstring caption;
  std::string golden;
  PROCESS_INFORMATION process{};
};

TEST_F(NorvaneExe, StartsShowsACopyDataLineSavesThePageAndClosesStoringItsSettings) {
  const std::wstring saved = WindowsPath(NORVANE_SAVED_RTF);
  DeleteFileW(saved.c_str());
  HWND window = Start();
  ASSERT_NE(window, nullptr) << "no window captioned as the command line says";

  // The first start writes the same settings file as the Linux build.
  const std::wstring ini = folder + L"\\Norvane.ini";
  EXPECT_TRUE(WaitFor([&]() { return Slurp(ini) == golden; })) << Slurp(ini);

  // A line handed over by WM_COPYDATA from another program reaches the root's page.
  tracepacketwriter::BYTES packet = tracepacketwriter::Packet(0, 0, 0x82, std::string("copied by a window message"));
  std::wstring packetfile = folder + L"\\packet.bin";
  ASSERT_TRUE(Spit(packetfile, std::string(packet.begin(), packet.end())));
  std::wstring sender = L"\"" + WindowsPath(NORVANE_SENDER_EXE) + L"\" " + caption + L" \"" + packetfile + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION sent{};
  ASSERT_TRUE(CreateProcessW(nullptr, sender.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &sent));
  bool senderended = WaitFor([&]() { return Exited(sent.hProcess); });
  DWORD sentstatus = 1;
  GetExitCodeProcess(sent.hProcess, &sentstatus);
  if (!senderended) TerminateProcess(sent.hProcess, 1);
  CloseHandle(sent.hProcess);
  CloseHandle(sent.hThread);
  ASSERT_TRUE(senderended) << "the sender did not end";
  EXPECT_EQ(sentstatus, 0u) << "the sender found no window or got no answer";

  auto pageWith = [&](const std::wstring& text) -> HWND {
    for (HWND page : Children(window, L"RICHEDIT50W")) {
      if (TextOf(page).find(text) != std::wstring::npos) return page;
    }
    return nullptr;
  };
  EXPECT_TRUE(WaitFor([&]() { return pageWith(L"copied by a window message") != nullptr; })) << Narrow(window);

  // The root's node selected and Save clicked, as the user would: the page is written as RTF,
  // whole once its closing brace is there.
  std::vector<HWND> trees = Children(window, WC_TREEVIEWW);
  ASSERT_EQ(trees.size(), 1u);
  auto root = reinterpret_cast<HTREEITEM>(Send(trees[0], TVM_GETNEXTITEM, TVGN_ROOT, 0));
  ASSERT_NE(root, nullptr);
  Send(trees[0], TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
  HWND save = nullptr;
  for (HWND button : Children(window, L"BUTTON")) {
    if (TextOf(button) == L"Save") save = button;
  }
  ASSERT_NE(save, nullptr);
  Send(save, BM_CLICK, 0, 0);
  std::string rtf;
  ASSERT_TRUE(WaitFor([&]() {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\savedir\\*.rtf").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    rtf = Slurp(folder + L"\\savedir\\" + found.cFileName);
    size_t last = rtf.find_last_not_of(" \r\n");
    return rtf.find("copied by a window message") != std::string::npos && last != std::string::npos && rtf[last] == '}';
  })) << rtf << Narrow(window);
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
  // The host's RTF reader reads it back after this test (NorvaneExe.SavedPageReadBackByUnrtf).
  EXPECT_TRUE(Spit(saved, rtf));

  // Moved and sized by another program; WM_CLOSE from it closes the window, which stores
  // where it was and how large: the file then differs from the first start's in those alone.
  // The window is kept at least 1526 wide, and Wine makes none wider than the screen and its
  // frame: the width stored is the one the window got.
  ASSERT_TRUE(SetWindowPos(window, nullptr, 40, 50, 1560, 620, SWP_NOZORDER | SWP_NOACTIVATE));
  RECT placed{};
  EXPECT_TRUE(WaitFor([&]() {
    return GetWindowRect(window, &placed) && placed.left == 40 && placed.top == 50 && placed.bottom - placed.top == 620;
  })) << placed.left << "," << placed.top << " " << placed.right - placed.left << "x" << placed.bottom - placed.top;
  const std::string width = std::to_string(placed.right - placed.left);
  ASSERT_TRUE(Close(window)) << "still running after WM_CLOSE";
  EXPECT_EQ(FindWindowW(nullptr, caption.c_str()), nullptr);
  std::string stored = golden;
  const std::pair<const char*, std::string> moved[] = {{"xpos", "40"}, {"ypos", "50"}, {"width", width}, {"height", "620"}};
  for (const auto& [key, value] : moved) stored = WithIniValue(stored, key, value);
  EXPECT_EQ(Slurp(ini), stored);
}

TEST_F(NorvaneExe, ShowsAUdpLineOnTheRootsAndItsOriginsPages) {
  // The selected UDP entry on a port the system picks, as another program's settings would say.
  WSADATA wsadata;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsadata), 0);
  SOCKET probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(probe, INVALID_SOCKET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  int length = sizeof(address);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);
  closesocket(probe);
  WSACleanup();
  const std::string entry = "trace-old.example.com:10021";
  std::string ini = golden;
  ASSERT_NE(ini.find(entry), std::string::npos);
  ini.replace(ini.find(entry), entry.size(), "127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(Spit(folder + L"\\Norvane.ini", ini));

  HWND window = Start();
  ASSERT_NE(window, nullptr) << "no window captioned as the command line says";

  // One datagram from a sender of the host (bash's /dev/udp) with a public and a local address
  // (203.0.113.7, 192.168.1.20), level 1. Wine starts a host program without a process handle:
  // the sender tells by a file that it sent.
  tracepacketwriter::BYTES packet = tracepacketwriter::Packet(0xCB007107, 0xC0A80114, 0x81, std::string("sent over UDP"));
  const std::wstring packetfile = folder + L"\\datagram.bin";
  const std::wstring sentfile = folder + L"\\datagram.sent";
  ASSERT_TRUE(Spit(packetfile, std::string(packet.begin(), packet.end())));
  const std::string hostpacket = HostPath(packetfile), hostsent = HostPath(sentfile);
  ASSERT_FALSE(hostpacket.empty()) << "not under Wine: no host path";
  const std::string script =
      "cat '" + hostpacket + "' > /dev/udp/127.0.0.1/" + std::to_string(port) + " && : > '" + hostsent + "'";
  std::wstring commandline =
      L"\"" + WindowsPath("/bin/bash") + L"\" -c \"" + std::wstring(script.begin(), script.end()) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION sender{};
  ASSERT_TRUE(
      CreateProcessW(nullptr, commandline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &sender));
  if (sender.hProcess) CloseHandle(sender.hProcess);
  if (sender.hThread) CloseHandle(sender.hThread);
  ASSERT_TRUE(WaitFor([&]() { return GetFileAttributesW(sentfile.c_str()) != INVALID_FILE_ATTRIBUTES; }))
      << "the host's sender did not send";

  // Each node selected as the user would, its page read: the line shows on the root's page,
  // on a new node below the root (the public address) and on one below that (the local
  // address), and on no other page.
  std::vector<HWND> trees = Children(window, WC_TREEVIEWW);
  ASSERT_EQ(trees.size(), 1u);
  HWND tree = trees[0];
  auto shownpage = [&]() -> std::wstring {
    for (HWND page : Children(window, L"RICHEDIT50W"))
      if (IsWindowVisible(page)) return TextOf(page);
    return L"";
  };
  auto shows = [&](HTREEITEM node) {
    Send(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node));
    return shownpage().find(L"sent over UDP") != std::wstring::npos;
  };
  auto next = [&](HTREEITEM node, WPARAM which) {
    return reinterpret_cast<HTREEITEM>(Send(tree, TVM_GETNEXTITEM, which, reinterpret_cast<LPARAM>(node)));
  };
  std::string seen;
  EXPECT_TRUE(WaitFor([&]() {
    seen.clear();
    HTREEITEM root = next(nullptr, TVGN_ROOT);
    if (!root) return false;
    bool onroot = shows(root);
    int below = 0, belowthat = 0, elsewhere = 0;
    for (HTREEITEM child = next(root, TVGN_CHILD); child; child = next(child, TVGN_NEXT)) {
      bool onchild = shows(child);
      below += onchild;
      for (HTREEITEM grandchild = next(child, TVGN_CHILD); grandchild; grandchild = next(grandchild, TVGN_NEXT)) {
        bool ongrandchild = shows(grandchild);
        belowthat += onchild && ongrandchild;
        elsewhere += !onchild && ongrandchild;
      }
    }
    for (HTREEITEM other = next(root, TVGN_NEXT); other; other = next(other, TVGN_NEXT)) elsewhere += shows(other);
    seen = "root " + std::to_string(onroot) + ", below it " + std::to_string(below) + ", below those " +
           std::to_string(belowthat) + ", elsewhere " + std::to_string(elsewhere);
    return onroot && below == 1 && belowthat == 1 && elsewhere == 0;
  })) << seen << Narrow(window);

  ASSERT_TRUE(Close(window)) << "still running after WM_CLOSE";
}

}  // namespace
