// TMainForm's trace sources: the server lists, reopening on a new selection, a serial port that does not open.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include "diostream.h"
#include "mainformfixture.h"
#include "vclcopydata.h"

using namespace mainformtest;

namespace {

class MainFormSources : public MainFormTest {};

TEST_F(MainFormSources, PickingAnotherUDPServerMovesTheStreamToItsPort) {
  Start(Ini());
  ASSERT_TRUE(form->GetUDPStream()->WaitToConnected(5));
  ASSERT_TRUE(SendUDP(ports[0], Packet(kPublic, kLocal, 0, "first")));
  ASSERT_TRUE(Pump([&]() { return PageOf(u"IP [192.168.1.20]") != nullptr; }));
  TRichEdit* uartpage = form->GetUARTOrigin()->page;

  form->ServerIPComboBox->Pick(1);
  ASSERT_TRUE(form->IsUDPOpen());
  ASSERT_TRUE(form->GetUDPStream()->WaitToConnected(5));
  EXPECT_EQ(form->ServerUDPLabel->GetCaption(), Wide("127.0.0.1:" + std::to_string(ports[1])));
  EXPECT_TRUE(testsupport::UdpPortIsFree(ports[0]));
  EXPECT_FALSE(testsupport::UdpPortIsFree(ports[1]));
  EXPECT_TRUE(IniHas("serveripselected=1"));
  // The tree is built anew: the address origins are gone, the serial origin and its page stay.
  EXPECT_EQ(PageOf(u"IP [192.168.1.20]"), nullptr);
  ASSERT_NE(form->GetUARTOrigin(), nullptr);
  EXPECT_EQ(form->GetUARTOrigin()->page, uartpage);
  EXPECT_EQ(form->GetSelectedOrigin(), form->GetRootOrigin());

  ASSERT_TRUE(SendUDP(ports[1], Packet(kPublic, kLocal, 0, "second")));
  EXPECT_TRUE(Pump([&]() { return PageHas(PageOf(u"IP [192.168.1.20]"), u"second"); }));
}

TEST_F(MainFormSources, PickingTheOpenServerAgainReopensIt) {
  Start(Ini());
  ASSERT_TRUE(form->GetUDPStream()->WaitToConnected(5));
  ASSERT_TRUE(SendUDP(ports[0], Packet(kPublic, kLocal, 0, "before")));
  ASSERT_TRUE(Pump([&]() { return PageOf(u"IP [192.168.1.20]") != nullptr; }));

  form->ServerIPComboBox->Pick(0);
  EXPECT_TRUE(form->IsUDPOpen());
  EXPECT_NE(form->GetUDPStream(), nullptr);
  EXPECT_EQ(PageOf(u"IP [192.168.1.20]"), nullptr);
  ASSERT_TRUE(form->GetUDPStream()->WaitToConnected(5));
  ASSERT_TRUE(SendUDP(ports[0], Packet(kPublic, kLocal, 0, "after")));
  EXPECT_TRUE(Pump([&]() { return PageHas(form->GetRootOrigin()->page, u"after"); }));
}

TEST_F(MainFormSources, ListsShowOnlyEntriesWithAConfiguration) {
  // Server 04 is UDP without an endpoint, server 05 a second serial line.
  Start(Ini("serveruartselected=1\n", "",
            "[server 04]\ntype=1\nname=Empty\nconfig=\n[server 05]\ntype=2\nname=Bench\nconfig=9,9600,8,N,1,NONE\n"));
  ASSERT_EQ(form->ServerIPComboBox->GetItems()->GetCount(), 2);
  EXPECT_EQ(form->ServerIPComboBox->GetItems()->GetString(1), u"Lab B");
  ASSERT_EQ(form->ServerUARTComboBox->GetItems()->GetCount(), 2);
  EXPECT_EQ(form->ServerUARTComboBox->GetItems()->GetString(1), u"Bench");
  EXPECT_EQ(form->ServerUARTComboBox->GetItemIndex(), 1);
  // COM9 has no device here: the side stays closed, the serial origin is there all the same.
  EXPECT_TRUE(HasStatusLine(u"Bench COM9,9600,8,N,1,NONE: Close"));
  EXPECT_FALSE(form->IsUARTOpen());
  EXPECT_FALSE(form->UARTBufferStatusLabel->GetEnabled());
  ASSERT_NE(form->GetUARTOrigin(), nullptr);
  EXPECT_EQ(form->GetUARTOrigin()->name.Get(), std::u16string(u"Bench"));
}

TEST_F(MainFormSources, PickingASerialLineOpensItAndRenamesTheSerialOrigin) {
  MakeCOM5();
  Start(Ini("serveruartselected=1\n", "", "[server 05]\ntype=2\nname=Bench\nconfig=9,9600,8,N,1,NONE\n"));
  EXPECT_FALSE(form->IsUARTOpen());
  form->ServerUARTComboBox->Pick(0);
  EXPECT_TRUE(form->IsUARTOpen());
  EXPECT_TRUE(HasStatusLine(u"UART STM32 COM5,115200,8,N,1,NONE: Open"));
  EXPECT_TRUE(form->UARTBufferStatusProgressBar->GetEnabled());
  EXPECT_TRUE(IniHas("serveruartselected=0"));
  ASSERT_NE(form->GetUARTOrigin(), nullptr);
  EXPECT_EQ(form->GetUARTOrigin()->name.Get(), std::u16string(u"UART STM32"));
  auto packet = Packet(kPublic, kLocal, 0x84, "serial");
  ASSERT_EQ(write(ptymaster, packet.data(), packet.size()), static_cast<ssize_t>(packet.size()));
  EXPECT_TRUE(Pump([&]() { return PageHas(form->GetUARTOrigin()->page, u"serial"); }));

  // Back to the line that does not open: the open one is closed first.
  form->ServerUARTComboBox->Pick(1);
  EXPECT_FALSE(form->IsUARTOpen());
  EXPECT_TRUE(HasStatusLine(u"Bench COM9,9600,8,N,1,NONE: Close"));
  EXPECT_FALSE(form->UARTBufferStatusProgressBar->GetEnabled());
}

TEST_F(MainFormSources, ASerialDeviceThatGoesClosesTheSerialSideOnceAndNothingReopensIt) {
  MakeCOM5();
  Start(Ini());
  ASSERT_TRUE(form->IsUARTOpen());
  ASSERT_TRUE(form->GetUDPStream() && form->GetUDPStream()->WaitToConnected(5));
  auto packet = Packet(kPublic, kLocal, 0, "before");
  ASSERT_EQ(write(ptymaster, packet.data(), packet.size()), static_cast<ssize_t>(packet.size()));
  ASSERT_TRUE(Pump([&]() { return PageHas(form->GetUARTOrigin()->page, u"before"); }));

  // The device goes, as an adapter pulled: the other side of the line closes.
  close(ptymaster);
  ptymaster = -1;
  const std::u16string closed = u"UART STM32 COM5,115200,8,N,1,NONE: Close";
  ASSERT_TRUE(Pump([&]() { return HasStatusLine(closed); }));
  EXPECT_FALSE(form->IsUARTOpen());
  EXPECT_EQ(form->GetUARTStream(), nullptr);
  EXPECT_EQ(form->GetUARTConfig(), nullptr);
  EXPECT_FALSE(form->UARTBufferStatusProgressBar->GetEnabled());
  EXPECT_FALSE(form->UARTBufferStatusLabel->GetEnabled());
  ASSERT_NE(form->GetUARTOrigin(), nullptr);
  EXPECT_TRUE(PageHas(form->GetUARTOrigin()->page, u"before"));

  // Drains go on (a UDP line sent afterwards is shown), without a second line or a reopen.
  ASSERT_TRUE(SendUDP(ports[0], Packet(kPublic, kLocal, 0, "after")));
  ASSERT_TRUE(Pump([&]() { return PageHas(form->GetRootOrigin()->page, u"after"); }));
  std::vector<std::u16string> status = StatusLines();
  EXPECT_EQ(std::count(status.begin(), status.end(), closed), 1);
  EXPECT_FALSE(form->IsUARTOpen());
  EXPECT_EQ(form->GetUARTStream(), nullptr);
}

TEST_F(MainFormSources, ASerialLineThatDoesNotTakeItsSettingsIsClosed) {
  MakeCOM5();
  // A rate of 0 is refused by the text, so the line would be set to a rate of 0.
  Start(Ini("serveruartselected=1\n", "", "[server 05]\ntype=2\nname=No rate\nconfig=5,0,8,N,1,NONE\n"));
  EXPECT_FALSE(form->IsUARTOpen());
  EXPECT_TRUE(HasStatusLine(u"No rate COM5,0,8,N,1,NONE: Close"));
  EXPECT_FALSE(form->UARTBufferStatusProgressBar->GetEnabled());
  // The port was let go: the entry with its settings opens it.
  form->ServerUARTComboBox->Pick(0);
  EXPECT_TRUE(form->IsUARTOpen());
  EXPECT_TRUE(HasStatusLine(u"UART STM32 COM5,115200,8,N,1,NONE: Open"));
}

TEST_F(MainFormSources, AUDPPortThatAnotherProgramHoldsIsNotOpenAndSaysSo) {
  // Another program (or a second monitor) holds the first entry's port on every address.
  int holder = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(ports[0]));
  at.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);

  Start(Ini());
  EXPECT_FALSE(form->IsUDPOpen());
  EXPECT_TRUE(HasStatusLine(Wide("UDP 127.0.0.1:" + std::to_string(ports[0]) + " could not be opened.")));
  // Nothing is read from the dead stream; the other entry opens as before.
  form->ServerIPComboBox->Pick(1);
  EXPECT_TRUE(form->IsUDPOpen());
  EXPECT_FALSE(HasStatusLine(Wide("UDP 127.0.0.1:" + std::to_string(ports[1]) + " could not be opened.")));
  ASSERT_TRUE(SendUDP(ports[1], Packet(kPublic, kLocal, 0, "heard")));
  EXPECT_TRUE(Pump([&]() { return PageHas(form->GetRootOrigin()->page, u"heard"); }));
  close(holder);
}

TEST_F(MainFormSources, AUDPServerWithoutAPortIsNotOpenAndSaysSo) {
  Start(Ini("", "", "[server 04]\ntype=1\nname=No port\nconfig=127.0.0.1\n[server 05]\ntype=1\nname=Port 0\nconfig=127.0.0.1:0\n"));
  ASSERT_TRUE(form->IsUDPOpen());
  for (int item : {2, 3}) {
    form->ServerIPComboBox->Pick(item);
    EXPECT_FALSE(form->IsUDPOpen()) << item;
  }
  EXPECT_TRUE(HasStatusLine(u"UDP 127.0.0.1 could not be opened."));
  EXPECT_TRUE(HasStatusLine(u"UDP 127.0.0.1:0 could not be opened."));
  // An entry with its port opens again.
  form->ServerIPComboBox->Pick(1);
  EXPECT_TRUE(form->IsUDPOpen());
}

TEST_F(MainFormSources, AWindowThatOtherProgramsCannotReachSaysSo) {
  // A window of this user already listens under the caption the monitor is started with.
  const std::u16string caption = Wide("Norvane listener " + std::to_string(getpid()));
  TForm* first = new TForm(nullptr);
  first->SetCaption(caption);
  ASSERT_TRUE(first->GetCopyDataPort()->IsListening());
  Start(Ini());
  const std::u16string line = u"Window messages to \"" + caption + u"\" cannot be received.";
  EXPECT_FALSE(HasStatusLine(line));
  form->SetCaptionFromCommandLine(caption.c_str());
  EXPECT_FALSE(form->GetCopyDataPort()->IsListening());
  EXPECT_TRUE(HasStatusLine(line));
  delete first;
}

TEST_F(MainFormSources, EachListItemOpensTheEntryWhoseNameItShows) {
  // The first entry of each type has no configuration: it is listed nowhere.
  MakeCOM5();
  const std::string port = std::to_string(ports[1]);
  Start("[general]\nisaddtimemark=no\nisshowips=no\nserveripselected=0\nserveruartselected=0\n"
        "[server 01]\ntype=1\nname=Lab A\nconfig=\n"
        "[server 02]\ntype=1\nname=Lab B\nconfig=127.0.0.1:" + port + "\n"
        "[server 03]\ntype=2\nname=Old board\nconfig=\n"
        "[server 04]\ntype=2\nname=Bench\nconfig=5,115200,8,N,1,NONE\n");
  ASSERT_EQ(form->ServerIPComboBox->GetItems()->GetCount(), 1);
  EXPECT_EQ(form->ServerIPComboBox->GetItems()->GetString(0), u"Lab B");
  EXPECT_EQ(form->ServerUDPLabel->GetCaption(), Wide("127.0.0.1:" + port));
  EXPECT_TRUE(form->IsUDPOpen());
  EXPECT_FALSE(testsupport::UdpPortIsFree(ports[1]));
  ASSERT_EQ(form->ServerUARTComboBox->GetItems()->GetCount(), 1);
  EXPECT_TRUE(HasStatusLine(u"Bench COM5,115200,8,N,1,NONE: Open"));
  EXPECT_TRUE(form->IsUARTOpen());
  ASSERT_NE(form->GetUARTOrigin(), nullptr);
  EXPECT_EQ(form->GetUARTOrigin()->name.Get(), std::u16string(u"Bench"));
  // The serial origin's name for files is the UDP entry in use.
  XSTRING name;
  form->GetOriginName(form->GetUARTOrigin(), name);
  EXPECT_EQ(std::u16string(name.Get()), u"Lab B");

  // The user's choice maps the same way; the stored selection stays the index in the list.
  form->ServerIPComboBox->Pick(0);
  EXPECT_EQ(form->ServerUDPLabel->GetCaption(), Wide("127.0.0.1:" + port));
  EXPECT_TRUE(form->IsUDPOpen());
  form->ServerUARTComboBox->Pick(0);
  EXPECT_TRUE(form->IsUARTOpen());
  EXPECT_EQ(form->GetUARTOrigin()->name.Get(), std::u16string(u"Bench"));
  EXPECT_TRUE(IniHas("serveripselected=0"));
  EXPECT_TRUE(IniHas("serveruartselected=0"));
}

TEST_F(MainFormSources, UDPDatagramsTooLongToTakeAreReportedInTheStatusPane) {
  Start(Ini());
  ASSERT_TRUE(form->GetUDPStream()->WaitToConnected(5));
  // A text of 6000 characters makes a packet of about 12 kB: more than a datagram the stream takes.
  ASSERT_TRUE(SendUDP(ports[0], Packet(kPublic, kLocal, 0, std::string(6000, 'x'))));
  ASSERT_TRUE(Pump([&]() { return HasStatusLine(u"UDP input lost 1 datagrams (1 too long)."); }));
  // The lines that fit still arrive; two more lost ones are told by a later line.
  ASSERT_TRUE(SendUDP(ports[0], Packet(kPublic, kLocal, 0, "fits")));
  ASSERT_TRUE(SendUDP(ports[0], Packet(kPublic, kLocal, 0, std::string(6000, 'y'))));
  ASSERT_TRUE(SendUDP(ports[0], Packet(kPublic, kLocal, 0, std::string(6000, 'z'))));
  EXPECT_TRUE(Pump([&]() { return PageHas(form->GetRootOrigin()->page, u"fits"); }));
  EXPECT_TRUE(Pump([&]() { return HasStatusLine(u"UDP input lost 3 datagrams (3 too long)."); }));
}

TEST_F(MainFormSources, AStoredSelectionOutsideTheListOpensNothing) {
  Start(Ini("serveripselected=7\n"));
  EXPECT_EQ(form->ServerIPComboBox->GetItemIndex(), -1);
  EXPECT_FALSE(form->IsUDPOpen());
  EXPECT_EQ(form->GetUDPStream(), nullptr);
  // No tree until the user picks a server.
  EXPECT_EQ(form->GetRootOrigin(), nullptr);
  EXPECT_TRUE(IniHas("serveripselected=-1"));
  EXPECT_TRUE(testsupport::UdpPortIsFree(ports[0]));

  form->ServerIPComboBox->Pick(0);
  EXPECT_TRUE(form->IsUDPOpen());
  EXPECT_NE(form->GetRootOrigin(), nullptr);
}

TEST_F(MainFormSources, ASelectionThatCannotBeSavedSaysSo) {
  Start(Ini());
  // The file's place is taken by a folder: nothing can be written there.
  std::filesystem::remove(IniPath());
  std::filesystem::create_directory(IniPath());
  form->ServerIPComboBox->Pick(1);
  EXPECT_TRUE(HasStatusLine(u"The configuration could not be saved."));
  std::filesystem::remove(IniPath());
}

}  // namespace
