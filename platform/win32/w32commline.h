// Only the stand-in's mapping between a port's DCB and the host's termios, shared by w32comm.cpp and its tests.
#pragma once

#include <termios.h>

#include "w32comm.h"

namespace w32 {

/// 0 when the DCB's values lie in their ranges and go together, else the error SetCommState
/// reports: ERROR_INVALID_PARAMETER, also for what Microsoft documents as invalid (XonChar
/// equal to XoffChar, 5 data bits with 2 stop bits, 6 to 8 data bits with 1.5), or
/// ERROR_NOT_SUPPORTED for RTS_CONTROL_TOGGLE.
DWORD CheckDcb(const DCB& dcb);
/// Makes the host's own line discipline raw (no canonical mode, echo, signals, CR or LF
/// translation, parity marks or case changes; VMIN 1, VTIME 0; CLOCAL and CREAD), which has
/// no DCB field, and keeps every setting that has one: rate, size, parity, stop bits, RTS/CTS
/// and XON/XOFF flow with their characters. What a port's open does, as a Windows port keeps
/// what the last handle set.
void MakeLineRaw(termios* t);
/// Writes the DCB's line into `t`, always raw (no byte changed, added or eaten), with
/// CLOCAL and CREAD, VMIN 1 and VTIME 0. The rate is left alone (see NamedLineRate).
/// Expects a DCB that CheckDcb accepts.
void LineFromDcb(const DCB& dcb, termios* t);
/// Fills the DCB's size, parity, stop bits, flow flags and flow characters from `t`, and
/// its rate when `t` runs at a named one. A parity kind without PARENB (what a
/// pseudo-terminal keeps of it) reads as that kind. A StopBits of ONE5STOPBITS in `dcb` stays when
/// the line has two stop bits (the host knows no one and a half).
void DcbFromLine(const termios& t, DCB* dcb);
/// The C library's name of a rate (B115200 for 115200), or B0 when it has none.
speed_t NamedLineRate(DWORD rate);
/// The rate of a name, or 0.
DWORD RateOfNamedLine(speed_t name);

}  // namespace w32
