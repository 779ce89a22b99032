// Only POSIX code that turns a port's DCB into termios settings and back.
#include "w32commline.h"

namespace {

struct NAMEDRATE {
  DWORD rate;
  speed_t name;
};

const NAMEDRATE NAMEDRATES[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

const tcflag_t LINEFLAGS = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

}  // namespace

namespace w32 {

DWORD CheckDcb(const DCB& dcb) {
  if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
      dcb.StopBits > TWOSTOPBITS) {
    return ERROR_INVALID_PARAMETER;
  }
  // What Microsoft documents SetCommState to refuse: one character for both flow directions,
  // and the stop bits a UART has no frame for.
  if (dcb.XonChar == dcb.XoffChar) return ERROR_INVALID_PARAMETER;
  if (dcb.ByteSize == 5 && dcb.StopBits == TWOSTOPBITS) return ERROR_INVALID_PARAMETER;
  if (dcb.ByteSize > 5 && dcb.StopBits == ONE5STOPBITS) return ERROR_INVALID_PARAMETER;
  if (dcb.fRtsControl == RTS_CONTROL_TOGGLE) return ERROR_NOT_SUPPORTED;
  return ERROR_SUCCESS;
}

void MakeLineRaw(termios* t) {
  t->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY | INPCK);
#ifdef IUCLC
  t->c_iflag &= ~IUCLC;
#endif
  t->c_oflag &= ~OPOST;
  t->c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t->c_cflag |= CLOCAL | CREAD;
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
}

void LineFromDcb(const DCB& dcb, termios* t) {
  cfmakeraw(t);
  t->c_cflag &= ~LINEFLAGS;
  t->c_cflag |= CLOCAL | CREAD;  // CLOCAL: a dropped carrier does not hang the line up
  static const tcflag_t SIZES[] = {CS5, CS6, CS7, CS8};
  t->c_cflag |= SIZES[dcb.ByteSize - 5];
  switch (dcb.Parity) {
    case ODDPARITY: t->c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t->c_cflag |= PARENB; break;
    case MARKPARITY: t->c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t->c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (dcb.StopBits != ONESTOPBIT) t->c_cflag |= CSTOPB;
  // Only a handshake asks the host for RTS/CTS flow; RTS_CONTROL_ENABLE just raises RTS.
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t->c_cflag |= CRTSCTS;
  // No input checking (INPCK): the host would turn a byte with a bad parity into 0, where
  // Windows hands it over as it came.
  t->c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  if (dcb.fOutX) t->c_iflag |= IXON;
  if (dcb.fInX) t->c_iflag |= IXOFF;
  t->c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  t->c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  t->c_cc[VMIN] = 1;  // so that a read of 0 bytes means the device hung up
  t->c_cc[VTIME] = 0;
}

void DcbFromLine(const termios& t, DCB* d) {
  DWORD named = RateOfNamedLine(cfgetospeed(&t));
  if (named) d->BaudRate = named;
  switch (t.c_cflag & CSIZE) {
    case CS5: d->ByteSize = 5; break;
    case CS6: d->ByteSize = 6; break;
    case CS7: d->ByteSize = 7; break;
    default: d->ByteSize = 8; break;
  }
  // A pseudo-terminal keeps the kind of parity but drops its enable bit at every change: a
  // kind without the bit reads as that kind (even, which sets no bit, then reads as none).
  if (!(t.c_cflag & (PARENB | PARODD | CMSPAR))) {
    d->Parity = NOPARITY;
  } else if (t.c_cflag & CMSPAR) {
    d->Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  } else {
    d->Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  }
  if (!(t.c_cflag & CSTOPB)) {
    d->StopBits = ONESTOPBIT;
  } else if (d->StopBits != ONE5STOPBITS) {
    d->StopBits = TWOSTOPBITS;
  }
  if (t.c_cflag & CRTSCTS) {
    if (!d->fOutxCtsFlow && d->fRtsControl != RTS_CONTROL_HANDSHAKE) d->fOutxCtsFlow = 1;
  } else {
    d->fOutxCtsFlow = 0;
    if (d->fRtsControl == RTS_CONTROL_HANDSHAKE) d->fRtsControl = RTS_CONTROL_ENABLE;
  }
  d->fOutX = (t.c_iflag & IXON) ? 1 : 0;
  d->fInX = (t.c_iflag & IXOFF) ? 1 : 0;
  d->XonChar = static_cast<char>(t.c_cc[VSTART]);
  d->XoffChar = static_cast<char>(t.c_cc[VSTOP]);
  d->fBinary = 1;  // the only mode there is
  d->DCBlength = sizeof(DCB);
}

speed_t NamedLineRate(DWORD rate) {
  for (const NAMEDRATE& r : NAMEDRATES) {
    if (r.rate == rate) return r.name;
  }
  return B0;
}

DWORD RateOfNamedLine(speed_t name) {
  for (const NAMEDRATE& r : NAMEDRATES) {
    if (r.name == name) return r.rate;
  }
  return 0;
}

}  // namespace w32
