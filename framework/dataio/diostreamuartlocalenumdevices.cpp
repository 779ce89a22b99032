// DIOSTREAMUARTLOCALENUMDEVICES: the serial-port enumerator's base operations, which find nothing.
#include "diostreamuartlocalenumdevices.h"

bool DIOSTREAMUARTLOCALENUMDEVICES::Search() { return false; }

bool DIOSTREAMUARTLOCALENUMDEVICES::StopSearch() { return false; }

bool DIOSTREAMUARTLOCALENUMDEVICES::IsSearching() { return issearching; }
