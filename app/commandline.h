// The arguments of a program's command line, as WinMain is handed them.
#pragma once

#include "xbase.h"

/// The part of a whole command line (the program's name first, as GetCommandLineW gives it)
/// after the program's name, by the rule of the C start-up that makes WinMain's command line:
/// a name that starts with a double quote runs to the next double quote, any other name to the
/// first blank or tab; the blanks and tabs after the name are passed over. Points into
/// `commandline` (at its end when there are no arguments); null for null.
const XCHAR* CommandLineArguments(const XCHAR* commandline);
