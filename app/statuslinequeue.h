// STATUSLINEQUEUE: status lines waiting, in the order produced, for the GUI thread to show them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "xbase.h"

/// A locked list of status lines. Any thread posts; the GUI thread takes them all and shows
/// them. It tells the poster when the GUI thread needs waking, so that one wake serves every
/// line posted until the GUI thread takes them.
///
/// The lock is a plain standard mutex rather than one from XFACTORY: status lines must reach the
/// pane also when the platform factory is not installed (a start-up that stopped early says why
/// in the status pane).
class STATUSLINEQUEUE {
 public:
  STATUSLINEQUEUE();
  ~STATUSLINEQUEUE();
  STATUSLINEQUEUE(const STATUSLINEQUEUE&) = delete;
  STATUSLINEQUEUE& operator=(const STATUSLINEQUEUE&) = delete;

  /// Appends a copy of `size` characters of `text`. True when no wake is outstanding: the
  /// caller then wakes the GUI thread once.
  bool Post(const XCHAR* text, XDWORD size);
  /// Moves every waiting line into `lines` (emptied first), oldest first, and clears the
  /// outstanding wake. False when there was none.
  bool TakeAll(std::vector<std::u16string>& lines);
  /// Lines waiting.
  XDWORD GetSize();

 private:
  void Clean();

  std::mutex mutex;
  std::vector<std::u16string> pending;
  bool wakeoutstanding;
};
