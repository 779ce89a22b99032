// XOBSERVER: the abstract receiver of posted events.
#pragma once

class XEVENT;

/// Receives the events it is subscribed to (XPUBLISHER::SubscribeEvent), synchronously in
/// the poster's thread and without the publisher's lock held. The result is ignored.
class XOBSERVER {
 public:
  virtual ~XOBSERVER() {}
  virtual bool HandleEvent(XEVENT* event) = 0;
};
