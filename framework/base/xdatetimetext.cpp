// XDATETIME as text: dates, times and weekday names under a flag word, names taken from the
// translation service.
#include "xdatetime.h"
#include "xstring.h"
#include "xtranslation.h"

namespace {

// Sentence ids of the translation service.
const int SENTENCE_FIRSTMONTH = 1;  // 1-12: January to December
const int SENTENCE_DATEWORD = 13;   // joins the parts of a long date
const int SENTENCE_SUNDAY = 14;     // 14-20: Sunday to Saturday

const XCHAR* Sentence(int id) {
  XTRANSLATION* translation = XTRANSLATION::GetInstance();
  return translation ? translation->GetSentence(id) : u"";
}

}  // namespace

bool XDATETIME::GetDateTimeToString(XWORD flags, XSTRING& out) const {
  out.Empty();
  XCHAR separator = (flags & XDATETIMEFORMAT_DATEWITHDASH) ? u'-' : u'/';

  // The first of day-month-year, month-day-year and year-month-day that is set decides;
  // none of them means day-month-year.
  bool monthfirst = !(flags & XDATETIMEFORMAT_DAYMONTHYEAR) && (flags & XDATETIMEFORMAT_MONTHDAYYEAR);
  bool yearfirst = !(flags & XDATETIMEFORMAT_DAYMONTHYEAR) && !(flags & XDATETIMEFORMAT_MONTHDAYYEAR) &&
                   (flags & XDATETIMEFORMAT_YEARMONTHDAY);

  XSTRING date;
  if (flags & XDATETIMEFORMAT_TEXTMONTH) {
    const XCHAR* word = Sentence(SENTENCE_DATEWORD);
    XSTRING monthname;
    GetMonthString(monthname);
    if (monthfirst) {
      date.Format(u"%s, %s %02d %s %04d", monthname.Get(), word, day, word, year);
    } else if (yearfirst) {
      date.Format(u"%04d %s %s %s %02d", year, word, monthname.Get(), word, day);
    } else {
      date.Format(u"%02d %s %s %s %04d", day, word, monthname.Get(), word, year);
    }
  } else {
    if (monthfirst) {
      date.Format(u"%02d%c%02d%c%04d", month, separator, day, separator, year);
    } else if (yearfirst) {
      date.Format(u"%04d%c%02d%c%02d", year, separator, month, separator, day);
    } else {
      date.Format(u"%02d%c%02d%c%04d", day, separator, month, separator, year);
    }
  }

  XSTRING time;
  if (flags & XDATETIMEFORMAT_TIMEWITHSECONDS) {
    time.Format(u"%02d:%02d:%02d", hours, minutes, seconds);
  } else {
    time.Format(u"%02d:%02d", hours, minutes);
  }
  // The milliseconds are right-aligned in three places, padded with blanks.
  if (flags & XDATETIMEFORMAT_TIMEWITHMILLISECONDS) time.AddFormat(u".%3d", milliseconds);

  const XSTRING* parts[2] = {&date, &time};
  bool used[2] = {(flags & XDATETIMEFORMAT_ADDDATE) != 0, (flags & XDATETIMEFORMAT_ADDTIME) != 0};
  if (flags & XDATETIMEFORMAT_TIMEFIRST) {
    parts[0] = &time;
    parts[1] = &date;
    bool first = used[0];
    used[0] = used[1];
    used[1] = first;
  }
  for (int c = 0; c < 2; c++) {
    if (!used[c]) continue;
    if (!out.IsEmpty()) out.Add(u' ');
    out.Add(*parts[c]);
  }

  if (flags & XDATETIMEFORMAT_ADDDAYOFWEEK) {
    XSTRING weekday;
    GetDayOfWeekString(weekday);
    if (flags & XDATETIMEFORMAT_DAYOFWEEKFIRST) {
      XSTRING text;
      text.Set(weekday);
      if (!out.IsEmpty()) {
        text.Add(u' ');
        text.Add(out);
      }
      out.Set(text);
    } else {
      if (!out.IsEmpty()) out.Add(u' ');
      out.Add(weekday);
    }
  }
  return true;
}

bool XDATETIME::GetMonthString(XSTRING& out) const {
  if (month < 1 || month > 12) return false;
  out.Set(Sentence(SENTENCE_FIRSTMONTH + month - 1));
  return true;
}

bool XDATETIME::GetDayOfWeekString(XSTRING& out) const {
  out.Empty();
  int weekday = GetDayOfWeek();
  if (weekday < 0 || weekday > 6) return true;
  out.Set(Sentence(SENTENCE_SUNDAY + weekday));
  return true;
}
