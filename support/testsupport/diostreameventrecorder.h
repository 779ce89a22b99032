// Helper of the stream tests: an observer that records, in order, the stream events a stream posts.
#pragma once

#include <initializer_list>
#include <mutex>
#include <vector>

#include "diostream.h"
#include "diostreamxevent.h"
#include "xobserver.h"
#include "xpublisher.h"

namespace diotest {

/// Subscribes to the given event types of one stream for its lifetime (by default
/// connecting, connected and disconnected) and keeps the types it receives in order. The
/// worker posts them, the test reads them: the list has a lock of its own.
class EVENTRECORDER : public XOBSERVER {
 public:
  explicit EVENTRECORDER(DIOSTREAM* stream,
                         std::initializer_list<XDWORD> subscribed = {DIOSTREAMXEVENTTYPE_CONNECTING,
                                                                     DIOSTREAMXEVENTTYPE_CONNECTED,
                                                                     DIOSTREAMXEVENTTYPE_DISCONNECTED})
      : stream(stream), subscribed(subscribed) {
    for (XDWORD type : this->subscribed) XPUBLISHER::GetInstance()->SubscribeEvent(type, stream, this);
  }
  ~EVENTRECORDER() override {
    for (XDWORD type : subscribed) XPUBLISHER::GetInstance()->UnSubscribeEvent(type, stream, this);
  }
  bool HandleEvent(XEVENT* event) override {
    std::lock_guard<std::mutex> guard(lock);
    types.push_back(event->GetEventType());
    return true;
  }
  std::vector<XDWORD> Types() {
    std::lock_guard<std::mutex> guard(lock);
    return types;
  }

  EVENTRECORDER(const EVENTRECORDER&) = delete;
  EVENTRECORDER& operator=(const EVENTRECORDER&) = delete;

 private:
  DIOSTREAM* stream;
  std::vector<XDWORD> subscribed;
  std::mutex lock;
  std::vector<XDWORD> types;
};

}  // namespace diotest
