// The stand-in's map between a port's DCB and termios: every size, parity, stop-bit and flow setting, and the raw line.
#include "w32commline.h"

#include <gtest/gtest.h>

namespace {

// Builds an otherwise zeroed DCB at 9600 with DTR and RTS raised and two different flow
// characters, so the only thing a case varies is the frame it passes in.
DCB Line(BYTE size, BYTE parity, BYTE stop) {
  DCB d = {};
  d.BaudRate = 9600;
  d.ByteSize = size;
  d.Parity = parity;
  d.StopBits = stop;
  d.fDtrControl = DTR_CONTROL_ENABLE;
  d.fRtsControl = RTS_CONTROL_ENABLE;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  return d;
}

/// A line as a cooked terminal starts: echo, line editing, CR-LF translation, XON/XOFF.
termios Cooked() {
  // Every cooked flag is set so that a test can see the mapping clear it. The rate is 38400, not
  // the DCB's 9600, so a changed rate would show.
  termios t = {};
  t.c_iflag = ICRNL | IXON | IXOFF | INPCK | ISTRIP | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  t.c_cflag = CS8 | CREAD | HUPCL | CRTSCTS;
  cfsetospeed(&t, B38400);
  cfsetispeed(&t, B38400);
  return t;
}

}  // namespace

TEST(W32CommLine, SizeParityAndStopBitsMapOntoControlFlags) {
  struct CASE {
    BYTE size, parity, stop;
    tcflag_t flags;  ///< CSIZE, PARENB, PARODD, CMSPAR and CSTOPB as they must be
  };
  const CASE cases[] = {
      {8, NOPARITY, ONESTOPBIT, CS8},
      {7, EVENPARITY, TWOSTOPBITS, CS7 | PARENB | CSTOPB},
      {6, ODDPARITY, ONESTOPBIT, CS6 | PARENB | PARODD},
      {5, ODDPARITY, ONE5STOPBITS, CS5 | PARENB | PARODD | CSTOPB},  // 1.5 is CSTOPB on 5 bits
      {8, MARKPARITY, ONESTOPBIT, CS8 | PARENB | PARODD | CMSPAR},
      {8, SPACEPARITY, TWOSTOPBITS, CS8 | PARENB | CMSPAR | CSTOPB},
  };
  // Only the frame bits are compared, so CREAD, HUPCL and CRTSCTS left from Cooked do not count.
  // For example, 7/even/two must leave exactly CS7 | PARENB | CSTOPB.
  const tcflag_t LINE = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.size) << "/" << int(c.parity) << "/" << int(c.stop));
    DCB d = Line(c.size, c.parity, c.stop);
    // Each case is first checked as a valid combination; ASSERT stops the loop there rather than
    // mapping a frame CheckDcb refuses.
    ASSERT_EQ(w32::CheckDcb(d), ERROR_SUCCESS);
    termios t = Cooked();
    w32::LineFromDcb(d, &t);
    EXPECT_EQ(t.c_cflag & LINE, c.flags);
    // The DCB asked for 9600, yet the output speed must still be the 38400 that Cooked set.
    EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));  // the rate is left to the caller

    DCB back = {};
    // The DCB read back is zeroed except StopBits, which is set to the case's value. On 5 bits
    // CSTOPB must then read as ONE5STOPBITS and on 7 bits as TWOSTOPBITS.
    back.StopBits = c.stop;  // what the port remembers of the last setting
    w32::DcbFromLine(t, &back);
    EXPECT_EQ(back.ByteSize, c.size);
    EXPECT_EQ(back.Parity, c.parity);
    EXPECT_EQ(back.StopBits, c.stop);
  }
}

TEST(W32CommLine, LineIsAlwaysRaw) {
  termios t = Cooked();
  // Even parity is asked for, yet INPCK must still end up cleared by the check below.
  w32::LineFromDcb(Line(8, EVENPARITY, ONESTOPBIT), &t);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  // No CR or LF translation, no flow characters eaten, no parity check turning bytes into 0.
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | IXANY | INPCK | ISTRIP | BRKINT | PARMRK), 0u);
  // CLOCAL and CREAD must both be set. VMIN 1 with VTIME 0 makes a read wait for at least one byte
  // with no timer.
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

// Cooked starts with CRTSCTS, IXON and IXOFF all set, so each false column proves the mapping
// clears them. RTS enable or disable is only a line level; only the handshake or CTS output flow
// sets CRTSCTS.
TEST(W32CommLine, OnlyHandshakesAskForFlowControl) {
  struct CASE {
    const char* what;
    DWORD outxcts, rts, outx, inx;
    bool crtscts, ixon, ixoff;
  };
  const CASE cases[] = {
      {"lines raised only", 0, RTS_CONTROL_ENABLE, 0, 0, false, false, false},
      {"lines lowered", 0, RTS_CONTROL_DISABLE, 0, 0, false, false, false},
      {"RTS handshake", 0, RTS_CONTROL_HANDSHAKE, 0, 0, true, false, false},
      {"CTS output flow", 1, RTS_CONTROL_ENABLE, 0, 0, true, false, false},
      {"XON/XOFF both ways", 0, RTS_CONTROL_ENABLE, 1, 1, false, true, true},
  };
  for (const CASE& c : cases) {
    DCB d = Line(8, NOPARITY, ONESTOPBIT);
    d.fOutxCtsFlow = c.outxcts;
    d.fRtsControl = c.rts;
    d.fOutX = c.outx;
    d.fInX = c.inx;
    termios t = Cooked();
    w32::LineFromDcb(d, &t);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.crtscts) << c.what;
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.ixon) << c.what;
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.ixoff) << c.what;
  }
}

TEST(W32CommLine, FlowCharactersAreTakenAsGiven) {
  DCB d = Line(8, NOPARITY, ONESTOPBIT);
  // Zero is passed as a real character and is not read as unset: VSTOP must come out 0, and
  // XoffChar must come back 0.
  d.XonChar = 1;
  d.XoffChar = 0;
  termios t = Cooked();
  w32::LineFromDcb(d, &t);
  EXPECT_EQ(t.c_cc[VSTART], 1);
  EXPECT_EQ(t.c_cc[VSTOP], 0);
  DCB back = {};
  w32::DcbFromLine(t, &back);
  EXPECT_EQ(back.XonChar, 1);
  EXPECT_EQ(back.XoffChar, 0);
}

// Range errors return ERROR_INVALID_PARAMETER, toggled RTS returns ERROR_NOT_SUPPORTED, and DTR
// handshake is taken.
TEST(W32CommLine, ValuesOutsideTheirRangesAreRefused) {
  struct CASE {
    const char* what;
    void (*change)(DCB&);
    DWORD error;
  };
  const CASE cases[] = {
      {"rate 0", [](DCB& d) { d.BaudRate = 0; }, ERROR_INVALID_PARAMETER},
      {"4 data bits", [](DCB& d) { d.ByteSize = 4; }, ERROR_INVALID_PARAMETER},
      {"9 data bits", [](DCB& d) { d.ByteSize = 9; }, ERROR_INVALID_PARAMETER},
      {"parity 5", [](DCB& d) { d.Parity = 5; }, ERROR_INVALID_PARAMETER},
      {"stop bits 3", [](DCB& d) { d.StopBits = 3; }, ERROR_INVALID_PARAMETER},
      {"toggled RTS", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }, ERROR_NOT_SUPPORTED},
      {"DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }, ERROR_SUCCESS},
      // What Microsoft documents SetCommState to refuse.
      {"XonChar equal to XoffChar", [](DCB& d) { d.XoffChar = d.XonChar; }, ERROR_INVALID_PARAMETER},
      {"5 data bits, 2 stop bits", [](DCB& d) { d.ByteSize = 5; d.StopBits = TWOSTOPBITS; }, ERROR_INVALID_PARAMETER},
      {"6 data bits, 1.5 stop bits", [](DCB& d) { d.ByteSize = 6; d.StopBits = ONE5STOPBITS; }, ERROR_INVALID_PARAMETER},
      {"8 data bits, 1.5 stop bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }, ERROR_INVALID_PARAMETER},
      {"5 data bits, 1.5 stop bits", [](DCB& d) { d.ByteSize = 5; d.StopBits = ONE5STOPBITS; }, ERROR_SUCCESS},
      {"6 data bits, 2 stop bits", [](DCB& d) { d.ByteSize = 6; d.StopBits = TWOSTOPBITS; }, ERROR_SUCCESS},
  };
  for (const CASE& c : cases) {
    // Every case starts from a valid 8/none/one line, so only its change can make CheckDcb fail.
    // "8 data bits, 1.5 stop bits" changes StopBits alone.
    DCB d = Line(8, NOPARITY, ONESTOPBIT);
    c.change(d);
    EXPECT_EQ(w32::CheckDcb(d), c.error) << c.what;
  }
}

TEST(W32CommLine, EveryNamedRateIsKnownBothWays) {
  const DWORD rates[] = {50,     75,     110,    134,     150,     200,     300,     600,     1200,    1800,
                         2400,   4800,   9600,   19200,   38400,   57600,   115200,  230400,  460800,  500000,
                         576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};
  for (DWORD rate : rates) {
    // Each listed rate must have a name other than B0, and that name must map back to the same
    // number.
    speed_t name = w32::NamedLineRate(rate);
    EXPECT_NE(name, speed_t(B0)) << rate;
    EXPECT_EQ(w32::RateOfNamedLine(name), rate);
  }
  // 250000 has no name, so it maps to B0, and B0 maps back to 0.
  EXPECT_EQ(w32::NamedLineRate(250000), speed_t(B0));
  EXPECT_EQ(w32::RateOfNamedLine(B0), 0u);
}

// What a port's open does: the host's own line discipline, which has no DCB field, made raw;
// every setting that has one kept as the device was left.
TEST(W32CommLine, MakingTheLineRawKeepsWhatTheDcbDescribes) {
  termios t = Cooked();
  // Frame bits are added on top of Cooked so the test can see that MakeLineRaw keeps them.
  t.c_cflag |= CS7 | PARENB | PARODD | CSTOPB;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  // This is a snapshot of the input, so the frame check below compares against what was passed in,
  // not against fixed values.
  const termios before = t;
  w32::MakeLineRaw(&t);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | INPCK | ISTRIP | BRKINT), 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  const tcflag_t LINE = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  EXPECT_EQ(t.c_cflag & LINE, before.c_cflag & LINE);
  // MakeLineRaw keeps IXON and IXOFF here, while LineFromDcb clears them when fOutX and fInX are
  // zero.
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
  EXPECT_EQ(t.c_cc[VSTART], 0x11);
  EXPECT_EQ(t.c_cc[VSTOP], 0x13);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));
}

// A pseudo-terminal drops PARENB at every change and keeps PARODD and CMSPAR: the kind is
// still what the port was set to.
TEST(W32CommLine, AParityKindWithoutItsEnableBitReadsAsThatKind) {
  struct CASE {
    tcflag_t flags;
    BYTE parity;
  };
  const CASE cases[] = {
      {PARODD | CMSPAR, MARKPARITY},
      {CMSPAR, SPACEPARITY},
      {PARODD, ODDPARITY},
      {0, NOPARITY},
  };
  for (const CASE& c : cases) {
    // Cooked has no PARENB, so every case carries only the kind bits with no enable bit.
    termios t = Cooked();
    t.c_cflag |= c.flags;
    DCB back = {};
    w32::DcbFromLine(t, &back);
    // CMSPAR picks mark or space, and PARODD alone gives odd. With neither bit there is nothing to
    // tell even parity from none, so it reads as NOPARITY.
    EXPECT_EQ(back.Parity, c.parity) << c.flags;
  }
}
