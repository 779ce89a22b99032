// DIOSTREAMUARTCONFIG: the serial configuration text, read field by field.
#include "diostreamuartconfig.h"

namespace {

enum PORTTEXT {
  PORTTEXT_NAME = 0,    ///< not only digits (or empty): a device name
  PORTTEXT_NUMBER = 1,  ///< digits only
  PORTTEXT_TOOBIG = 2,  ///< digits only, but no 32-bit number
};

PORTTEXT ReadPortText(const XCHAR* text, XDWORD* number) {
  if (!text[0]) return PORTTEXT_NAME;
  unsigned long long value = 0;
  bool fits = true;
  for (const XCHAR* c = text; *c; c++) {
    if (*c < u'0' || *c > u'9') return PORTTEXT_NAME;
    if (fits) value = value * 10 + static_cast<unsigned>(*c - u'0');
    if (value > 0xFFFFFFFFull) fits = false;
  }
  if (!fits) return PORTTEXT_TOOBIG;
  *number = static_cast<XDWORD>(value);
  return PORTTEXT_NUMBER;
}

}  // namespace

bool DIOSTREAMUARTCONFIG::SetFromString(const XCHAR* text) {
  if (!text) return false;

  XSTRING source(text);
  XCHAR porttext[DIOSTREAMUARTCONFIG_MAXFIELD + 1] = {};
  XCHAR stoptext[DIOSTREAMUARTCONFIG_MAXFIELD + 1] = {};
  XCHAR flowtext[DIOSTREAMUARTCONFIG_MAXFIELD + 1] = {};
  int baud = 0;
  int bits = 0;
  XCHAR parityletter = 0;
  // A scan of a non-empty text fails only for a text field longer than its room: refused
  // before anything is stored, rather than reading the rest of the text as missing.
  if (!source.UnFormat(u"%s,%d,%d,%c,%s,%s", porttext, &baud, &bits, &parityletter, stoptext, flowtext) &&
      !source.IsEmpty()) {
    return false;
  }

  XDWORD number = 0;
  switch (ReadPortText(porttext, &number)) {
    case PORTTEXT_NUMBER:
      port = number;
      if (!port) return false;
      break;
    case PORTTEXT_TOOBIG: return false;
    default: localdevicename.Set(porttext); break;
  }

  if (baud == 0) return false;
  baudrate = static_cast<XDWORD>(baud);

  if (bits < 5 || bits > 8) return false;
  databits = static_cast<XBYTE>(bits);

  switch (parityletter) {
    case u'N': parity = DIOSTREAMUARTPARITY_NONE; break;
    case u'O': parity = DIOSTREAMUARTPARITY_ODD; break;
    case u'E': parity = DIOSTREAMUARTPARITY_EVEN; break;
    case u'M': parity = DIOSTREAMUARTPARITY_MARK; break;
    case u'S': parity = DIOSTREAMUARTPARITY_SPACE; break;
    default: return false;
  }

  XSTRING stop(stoptext);
  if (stop.Compare(u"1") == 0) {
    stopbits = DIOSTREAMUARTSTOPBITS_ONE;
  } else if (stop.Compare(u"1.5") == 0) {
    stopbits = DIOSTREAMUARTSTOPBITS_ONEANDAHALF;
  } else if (stop.Compare(u"2") == 0) {
    stopbits = DIOSTREAMUARTSTOPBITS_TWO;
  } else {
    return false;
  }

  XSTRING flow(flowtext);
  if (flow.Compare(u"NONE", true) == 0) {
    flowcontrol = DIOSTREAMUARTFLOWCONTROL_NONE;
  } else if (flow.Compare(u"XON/XOFF") == 0 || flow.Compare(u"SOFT") == 0) {
    flowcontrol = DIOSTREAMUARTFLOWCONTROL_SOFT;
  } else if (flow.Compare(u"RTS/CTS") == 0 || flow.Compare(u"HARD") == 0) {
    flowcontrol = DIOSTREAMUARTFLOWCONTROL_HARD;
  } else {
    return false;
  }
  return true;
}

bool DIOSTREAMUARTCONFIG::SetFromString(XSTRING* text) {
  if (!text) return false;
  return SetFromString(text->Get());
}
