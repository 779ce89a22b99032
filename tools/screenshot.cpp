// Draws the monitor's window with a few coloured lines from two senders into a PNG file.
//
// The window runs for real in a folder of its own: a UDP entry on a port the system picks,
// the origins tree shown, and packets sent to it over 127.0.0.1 as any sender would.
//   norvane_screenshot <output.png>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mainform.h"
#include "monitorwindow.h"
#include "origin.h"
#include "testsupport.h"
#include "tracepacketwriter.h"

namespace {

// A UDP port nobody uses now: `wanted` when it is free, else one the system picks.
int FreeUdpPort(int wanted) { return testsupport::UdpPortIsFree(wanted) ? wanted : testsupport::FreeUdpPort(); }

struct LINE {
  std::uint32_t publicip;
  std::uint32_t localip;
  std::uint8_t level;
  const char* text;
};

constexpr std::uint32_t kSitePublic = 0xCB007107;  // 203.0.113.7
constexpr std::uint32_t kSiteLocal = 0xC0A80114;   // 192.168.1.20
constexpr std::uint32_t kLabLocal = 0x0A000005;    // 10.0.0.5, a sender without public address

// Level bytes: bit 7 asks for the level's colour, bits 0-3 are the level.
const LINE kLines[] = {
    {kSitePublic, kSiteLocal, 0x80, "controller: firmware 2.4.1 started"},
    {kSitePublic, kSiteLocal, 0x82, "controller: link up, 100 Mbit/s"},
    {0, kLabLocal, 0x82, "logger: file rotated"},
    {kSitePublic, kSiteLocal, 0x81, "sensor 3: 21.4 C"},
    {kSitePublic, kSiteLocal, 0x83, "queue: 12 jobs waiting"},
    {0, kLabLocal, 0x84, "logger: disk 91% full"},
    {kSitePublic, kSiteLocal, 0x84, "motor 2: over-current, stopped"},
    {kSitePublic, kSiteLocal, 0x85, "heartbeat"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
    return 2;
  }
  std::filesystem::path out = std::filesystem::absolute(argv[1]);

  // Everything the window writes stays in a folder of its own (the sandbox it links keeps
  // probes and names on this machine).
  testsupport::MONITORWINDOW window;
  setenv("XDG_CONFIG_HOME", window.dir.File("config").c_str(), 1);
  setenv("NORVANE_REGISTRY", window.dir.File("registry").c_str(), 1);

  const int port = FreeUdpPort(10001);
  if (port <= 0) return std::fprintf(stderr, "no free UDP port\n"), 1;
  window.Start("[general]\nwidth=900\nheight=430\nisaddtimemark=no\nisshowips=yes\n"
               "[filters]\nistreevisible=yes\ntreewidth=250\n"
               "[server 01]\ntype=1\nname=Lab\nconfig=127.0.0.1:" +
               std::to_string(port) +
               "\n"
               "[server 02]\ntype=0\n"
               "[server 03]\ntype=2\nname=UART STM32\nconfig=0,115200,8,N,1,NONE\n"
               "[origins 01]\nisactive=no\n");
  TMainForm* form = window.form;
  form->Show();

  int sent = 0;
  for (const LINE& line : kLines)
    sent += tracepacketwriter::SendUDP(port, tracepacketwriter::Packet(line.publicip, line.localip, line.level, line.text, 0));

  // Runs the message loop until every line is on the root's page (at most 5 s).
  const int expected = static_cast<int>(std::size(kLines));
  ORIGIN* rootorigin = form->GetRootOrigin();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    Application->ProcessMessages();
    if (rootorigin && rootorigin->page && rootorigin->page->GetLines()->GetCount() >= expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (rootorigin && rootorigin->node) rootorigin->node->Expand(true);
  for (int i = 0; i < 20; i++) {  // a few more turns, so the last frame is drawn
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  bool ok = sent == expected && form->SaveImageToPNG(out.string().c_str());
  if (!ok) std::fprintf(stderr, "screenshot: %d of %d lines sent, %s not written\n", sent, expected, out.c_str());

  window.Close();
  return ok ? 0 : 1;
}
