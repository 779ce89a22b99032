// XDATETIME: a date and time as seven integer fields, with calendar arithmetic.
#pragma once

#include "xbase.h"

class XSTRING;

/// Bits of the flag word of XDATETIME::GetDateTimeToString. The date order is the first of
/// DAYMONTHYEAR, MONTHDAYYEAR and YEARMONTHDAY that is set; none of them means day first.
enum XDATETIMEFORMAT {
  XDATETIMEFORMAT_ADDTIME = 0x0001,
  XDATETIMEFORMAT_ADDDATE = 0x0002,
  XDATETIMEFORMAT_ADDDAYOFWEEK = 0x0004,
  XDATETIMEFORMAT_DAYMONTHYEAR = 0x0010,
  XDATETIMEFORMAT_MONTHDAYYEAR = 0x0020,
  XDATETIMEFORMAT_YEARMONTHDAY = 0x0040,
  XDATETIMEFORMAT_TIMEFIRST = 0x0080,       ///< time before date
  XDATETIMEFORMAT_DAYOFWEEKFIRST = 0x0100,  ///< weekday name before the rest
  XDATETIMEFORMAT_TIMEWITHSECONDS = 0x0200,
  XDATETIMEFORMAT_TIMEWITHMILLISECONDS = 0x0400,  ///< ".%3d": blank-padded to three places
  XDATETIMEFORMAT_DATEWITHDASH = 0x0800,          ///< '-' between date parts, else '/'
  XDATETIMEFORMAT_TEXTMONTH = 0x1000,             ///< long date with the month's name
};

/// Year, month (1-12), day (1-31), hours, minutes, seconds and milliseconds. Nothing checks
/// ranges: setters store what they are given and the calendar operations compute with it.
/// The platform operations (reading and setting the clock, file times, the time zone) do
/// nothing here and report failure; the platform kind made by XFACTORY::CreateDateTime
/// implements them. Formatting into text is done elsewhere.
class XDATETIME {
 public:
  XDATETIME();
  virtual ~XDATETIME();

  /// Takes the local time into the fields.
  virtual bool Read();
  /// Sets the local clock from the fields.
  virtual bool Write();
  /// The last-write time of a file, in local time, as an MS-DOS time and date.
  virtual bool GetFileDosDateTime(const XSTRING& path, XWORD& dostime, XWORD& dosdate);
  /// Takes the last-write time of a file, in local time, into the fields.
  virtual bool GetFileDateTime(const XSTRING& path);
  /// Whole hours east of UTC, without daylight time (truncated: UTC+5:30 gives 5).
  virtual int GetMeridianDifference();
  /// True while daylight time is in force; `seconds` (may be null) then gets the daylight bias.
  virtual bool GetDaylightBias(int* seconds);

  int GetYear() const { return year; }
  int GetMonth() const { return month; }
  int GetDay() const { return day; }
  int GetHours() const { return hours; }
  int GetMinutes() const { return minutes; }
  int GetSeconds() const { return seconds; }
  int GetMilliSeconds() const { return milliseconds; }
  void SetYear(int value) { year = value; }
  void SetMonth(int value) { month = value; }
  void SetDay(int value) { day = value; }
  void SetHours(int value) { hours = value; }
  void SetMinutes(int value) { minutes = value; }
  void SetSeconds(int value) { seconds = value; }
  void SetMilliSeconds(int value) { milliseconds = value; }

  /// Copies the seven fields; false for null.
  bool CopyFrom(const XDATETIME* datetime);
  bool SetToZero();

  /// The Gregorian rule: divisible by 400, or by 4 and not by 100.
  bool IsLeapYear() const;
  /// 0 (Sunday) to 6 (Saturday), for Gregorian years 1600 to 2299. Outside those centuries
  /// no century correction applies; a month outside 1-12 counts with a month code of 0.
  int GetDayOfWeek() const;
  /// Julian Day Number of the fields read as a date of the Julian calendar.
  int GetJulianCalendarDayNumber() const;
  /// Julian Day Number of the fields read as a Gregorian date (1 January 2000 gives 2451545).
  int GetGregorianDayNumber() const;
  /// Day number x 86400 + hours, minutes and seconds; milliseconds do not count. The day
  /// number is the Julian-calendar one for `julian`, else the Gregorian one.
  long long GetSecondsFromDate(bool julian) const;

  // As text (xdatetimetext.cpp). Names come from the translation service's sentences: 1-12
  // the months, 13 the word joining a long date's parts, 14-20 the weekdays from Sunday.
  /// Empties `out` and writes the date, time and weekday name the flag word (XDATETIMEFORMAT
  /// bits) asks for; fields are printed as they are, unchecked. Always true.
  bool GetDateTimeToString(XWORD flags, XSTRING& out) const;
  /// The month's name; false, leaving `out` as it was, for a month outside 1 to 12.
  bool GetMonthString(XSTRING& out) const;
  /// The weekday's name; `out` stays empty for a weekday outside 0 to 6. Always true.
  bool GetDayOfWeekString(XSTRING& out) const;

 private:
  void Clean();

  int year;
  int month;
  int day;
  int hours;
  int minutes;
  int seconds;
  int milliseconds;
};
