// The arguments of a program's command line: the program's name passed over.
#include "commandline.h"

const XCHAR* CommandLineArguments(const XCHAR* commandline) {
  if (!commandline) return nullptr;
  const XCHAR* at = commandline;
  if (*at == u'"') {
    at++;
    while (*at && *at != u'"') at++;
    if (*at == u'"') at++;
  } else {
    while (*at && *at != u' ' && *at != u'\t') at++;
  }
  while (*at == u' ' || *at == u'\t') at++;
  return at;
}
