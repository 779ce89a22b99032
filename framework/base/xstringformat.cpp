// XSTRING conversions: numbers and text, printf-like formatting and scanning, UTF-8, Base64.
#include "xstring.h"

bool XSTRING::ConvertFromInt(int, const XCHAR*) { return false; }
bool XSTRING::ConvertFromFloat(float, const XCHAR*) { return false; }
bool XSTRING::ConvertFromDouble(double, const XCHAR*) { return false; }
int XSTRING::ConvertToInt(int, const XCHAR*, bool) const { return 0; }
XDWORD XSTRING::ConvertToDWord(int, const XCHAR*, bool) const { return 0; }
long long XSTRING::ConvertToQWord(int, const XCHAR*, bool) const { return 0; }
float XSTRING::ConvertToFloat(int, const XCHAR*, bool) const { return 0; }
double XSTRING::ConvertToDouble(int, const XCHAR*, bool) const { return 0; }
bool XSTRING::ConvertToBoolean() const { return true; }
bool XSTRING::ConvertHexFormatChars() { return false; }
bool XSTRING::ConvertFromUTF8(const XBYTE*, XDWORD) { return false; }
bool XSTRING::ConvertToUTF8(XBYTE*, int& count) const { count = 0; return false; }
bool XSTRING::ConvertToUTF8(XBYTE*, XDWORD, int& count) const { count = 0; return false; }
bool XSTRING::ConvertToBase64(XSTRING& result) const { result.Empty(); return false; }
XCHAR XSTRING::GetBase64Character(int) { return 0; }
bool XSTRING::FormatArg(const XCHAR*, va_list*, bool) { Empty(); return false; }
void XSTRING::Format(const XCHAR*, ...) { Empty(); }
void XSTRING::AddFormat(const XCHAR*, ...) {}
bool XSTRING::UnFormatTargets(const XCHAR*, const XSTRING_UNFORMATTARGET*, int) { return false; }
bool XSTRING::UnFormatSetBrackets(const XCHAR*, XDWORD, XDWORD, XDWORD&, const XSTRING_UNFORMATTARGET*, bool& fits) { fits = true; return false; }
