// Only the stand-in's event objects: manual- and auto-reset events, waited for with WaitForSingleObject.
#pragma once

#include "w32types.h"

/// An unnamed event, signalled from the start with `initialstate`. A manual-reset event stays
/// signalled until ResetEvent; an auto-reset one lets exactly one wait through and falls back
/// to not signalled. A name is not supported (ERROR_NOT_SUPPORTED): named events are shared
/// between processes on Windows, and nothing here needs that.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualreset, BOOL initialstate, LPCWSTR name);
/// Signals the event; FALSE with ERROR_INVALID_HANDLE for a handle that is not an event.
/// A class with a SetEvent member of its own (XFSMACHINE) reaches this one as ::SetEvent.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
