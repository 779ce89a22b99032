// Only the stand-in's mapping between a port's DCB and the host's termios, shared by w32comm.cpp and its tests.
#pragma once

#include <termios.h>

#include "w32comm.h"

namespace w32 {

/// 0 when the DCB's values lie in their ranges, else the error SetCommState reports
/// (ERROR_INVALID_PARAMETER, or ERROR_NOT_SUPPORTED for RTS_CONTROL_TOGGLE).
DWORD CheckDcb(const DCB& dcb);
/// Writes the DCB's line into `t`, always raw (no byte changed, added or eaten), with
/// CLOCAL and CREAD, VMIN 1 and VTIME 0. The rate is left alone (see NamedLineRate).
/// Expects a DCB that CheckDcb accepts.
void LineFromDcb(const DCB& dcb, termios* t);
/// Fills the DCB's size, parity, stop bits, flow flags and flow characters from `t`, and
/// its rate when `t` runs at a named one. A StopBits of ONE5STOPBITS in `dcb` stays when
/// the line has two stop bits (the host knows no one and a half).
void DcbFromLine(const termios& t, DCB* dcb);
/// The C library's name of a rate (B115200 for 115200), or B0 when it has none.
speed_t NamedLineRate(DWORD rate);
/// The rate of a name, or 0.
DWORD RateOfNamedLine(speed_t name);

}  // namespace w32
