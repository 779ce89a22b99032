// Only the window-message declarations of user32 that the monitor's window hook reads.
#pragma once

#include "w32types.h"

/// Another program hands a block of bytes to a window; LParam points to a COPYDATASTRUCT
/// that is valid only while the window procedure runs.
#define WM_COPYDATA 0x004A

typedef struct tagCOPYDATASTRUCT {
  ULONG_PTR dwData;  ///< a number of the sender's choice
  DWORD cbData;      ///< bytes at lpData
  LPVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;
