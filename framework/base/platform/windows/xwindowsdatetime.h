// XWINDOWSDATETIME: the Windows kind of XDATETIME, on the platform's local time, zones and file times.
#pragma once

#include "xdatetime.h"

/// A date-time that reads and sets the local clock and knows file times and the time zone.
/// A new object holds the local time of its creation.
class XWINDOWSDATETIME : public XDATETIME {
 public:
  XWINDOWSDATETIME();
  ~XWINDOWSDATETIME() override;

  bool Read() override;
  bool Write() override;
  /// The local time into another date-time; false for null.
  bool Read(XDATETIME* datetime);
  /// Sets the local clock from another date-time; false for null or when the platform refuses.
  bool Write(XDATETIME* datetime);

  bool GetFileDosDateTime(const XSTRING& path, XWORD& dostime, XWORD& dosdate) override;
  bool GetFileDateTime(const XSTRING& path) override;
  int GetMeridianDifference() override;
  bool GetDaylightBias(int* seconds) override;

 private:
  void Clean() {}
};
