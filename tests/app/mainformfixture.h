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

namespace mainformtest {

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

/// One trace packet as a sender writes it (big-endian, CRC-16/CCITT-FALSE at its end).
inline std::vector<std::uint8_t> Packet(std::uint32_t publicip, std::uint32_t localip, std::uint8_t level,
                                        const std::string& text) {
  std::vector<std::uint8_t> bytes;
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  put32(0xAADEB055);
  put32(static_cast<std::uint32_t>(51 + 2 * text.size() + 2));
  put32(publicip);
  put32(localip);
  bytes.push_back(level);
  put32(7);
  for (std::uint32_t field : {2024u, 5u, 17u, 13u, 45u, 30u, 250u}) put32(field);
  for (char c : text) {
    bytes.push_back(0);
    bytes.push_back(static_cast<std::uint8_t>(c));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : bytes) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int bit = 0; bit < 8; bit++) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
  bytes.push_back(static_cast<std::uint8_t>(crc));
  return bytes;
}

/// Sends one datagram to 127.0.0.1:port.
inline bool SendUDP(int port, const std::vector<std::uint8_t>& bytes) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ssize_t sent = sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  close(s);
  return sent == static_cast<ssize_t>(bytes.size());
}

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
