// A main window started and closed for real in a temp folder of its own, with helpers to feed it packets.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mainform.h"
#include "origin.h"
#include "testsupport.h"
#include "tracepacketwriter.h"

namespace mainformtest {

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

/// One trace packet as a sender writes it (see tracepacketwriter.h).
inline std::vector<std::uint8_t> Packet(std::uint32_t publicip, std::uint32_t localip, std::uint8_t level,
                                        const std::string& text) {
  return tracepacketwriter::Packet(publicip, localip, level, text);
}

using tracepacketwriter::SendUDP;

/// True when a UDP socket can take the port on every address: nobody listens there.
inline bool UDPPortIsFree(int port) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_ANY);
  bool free = bind(s, reinterpret_cast<sockaddr*>(&at), sizeof(at)) == 0;
  close(s);
  return free;
}

constexpr std::uint32_t kPublic = 0xCB007107;  // 203.0.113.7
constexpr std::uint32_t kLocal = 0xC0A80114;   // 192.168.1.20

/// The fixture: HOME, the credential store and the COM map lead into the temp folder; the
/// window takes the temp folder as its root path.
class MainFormTest : public testing::Test {
 protected:
  void SetUp() override {
    Keep("HOME", 0);
    Keep("XDG_DATA_HOME", 1);
    Keep("NORVANE_COMPORTS", 2);
    setenv("HOME", dir.File("home").c_str(), 1);
    setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    std::filesystem::create_directories(dir.File("comports"));
    setenv("NORVANE_COMPORTS", dir.File("comports").c_str(), 1);
    while (ports[1] == ports[0]) ports[1] = testsupport::FreeUdpPort();
    Application->Initialize();
  }

  void TearDown() override {
    // The destructor closes a window that the test did not close.
    delete form;
    form = nullptr;
    if (ptymaster >= 0) close(ptymaster);
    for (int i = 0; i < 3; i++) Restore(i);
  }

  /// An INI file with two UDP servers on ports the system picked, one serial server on COM5 and
  /// the default origin; plain lines (no addresses, no time mark). `general` and `filters` go
  /// into their sections, `extra` behind everything.
  std::string Ini(const std::string& general = "", const std::string& filters = "", const std::string& extra = "") {
    return "[general]\nisaddtimemark=no\nisshowips=no\n" + general + "\n[filters]\n" + filters +
           "\n[server 01]\ntype=1\nname=Lab A\nconfig=127.0.0.1:" + std::to_string(ports[0]) +
           "\n[server 02]\ntype=1\nname=Lab B\nconfig=127.0.0.1:" + std::to_string(ports[1]) +
           "\n[server 03]\ntype=2\nname=UART STM32\nconfig=5,115200,8,N,1,NONE\n" + extra;
  }

  /// A pseudo-terminal that COM5 stands for; its master end is `ptymaster`.
  void MakeCOM5() {
    ptymaster = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(ptymaster, 0);
    ASSERT_EQ(grantpt(ptymaster), 0);
    ASSERT_EQ(unlockpt(ptymaster), 0);
    std::filesystem::create_symlink(ptsname(ptymaster), dir.File("comports/COM5"));
  }

  /// Writes `ini` (unless empty) and starts a window in the temp folder.
  void Start(const std::string& ini) {
    if (!ini.empty()) Spit(IniPath(), ini);
    form = new TMainForm(nullptr);
    form->SetRootPath(Wide(dir.Path()).c_str());
    form->FormCreate(form);
  }

  void Close() {
    TCloseAction action = caFree;
    form->FormClose(form, action);
  }

  std::string IniPath() const { return dir.File("Norvane.ini"); }
  /// The file holds the line `key=value` (the file's lines end in CR LF).
  bool IniHas(const std::string& line) { return Slurp(IniPath()).find("\r\n" + line + "\r\n") != std::string::npos; }

  /// Runs the message loop until `condition` holds, for at most 5 s.
  template <class F>
  bool Pump(F condition, int timeout_ms = 5000) {
    return testsupport::WaitFor(
        [&]() {
          Application->ProcessMessages();
          return condition();
        },
        timeout_ms);
  }

  static std::vector<std::u16string> Lines(TRichEdit* page) {
    std::vector<std::u16string> lines;
    if (!page) return lines;
    for (int i = 0; i < page->GetLines()->GetCount(); i++) lines.push_back(page->GetLines()->GetString(i));
    return lines;
  }
  std::vector<std::u16string> StatusLines() { return Lines(form->StatusRichEdit); }
  bool HasStatusLine(const std::u16string& line) {
    for (const auto& l : StatusLines())
      if (l == line) return true;
    return false;
  }
  /// The page of the origin whose node text is `text`, or null.
  TRichEdit* PageOf(const std::u16string& text) {
    for (XDWORD i = 0; i < form->origins.GetSize(); i++) {
      ORIGIN* origin = form->origins.Get(i);
      if (origin->node && origin->node->GetText() == text) return origin->page;
    }
    return nullptr;
  }
  bool PageHas(TRichEdit* page, const std::u16string& line) {
    for (const auto& l : Lines(page))
      if (l == line) return true;
    return false;
  }

  testsupport::TempDir dir;
  TMainForm* form = nullptr;
  int ports[2] = {testsupport::FreeUdpPort(), testsupport::FreeUdpPort()};
  int ptymaster = -1;

 private:
  void Keep(const char* name, int slot) {
    names[slot] = name;
    const char* value = std::getenv(name);
    had[slot] = value != nullptr;
    if (value) values[slot] = value;
  }
  void Restore(int slot) {
    if (!names[slot]) return;
    if (had[slot])
      setenv(names[slot], values[slot].c_str(), 1);
    else
      unsetenv(names[slot]);
  }
  const char* names[3] = {nullptr, nullptr, nullptr};
  std::string values[3];
  bool had[3] = {false, false, false};
};

}  // namespace mainformtest
