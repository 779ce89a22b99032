// DIOSTREAMIPLOCALENUMDEVICES: the adapter enumerator's base operations, which find nothing.
#include "diostreamiplocalenumdevices.h"

bool DIOSTREAMIPLOCALENUMDEVICES::Search() { return false; }

bool DIOSTREAMIPLOCALENUMDEVICES::StopSearch() { return false; }

bool DIOSTREAMIPLOCALENUMDEVICES::IsSearching() { return issearching; }
