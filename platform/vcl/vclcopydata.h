// TCopyDataPort: how other programs of the same user hand a block of bytes to a window (WM_COPYDATA on Linux).
#pragma once

#include <cstdint>
#include <string>

#include "vcltypes.h"

class TForm;
class TCopyDataListener;

/// Linux has no window messages between programs, so every form with a caption keeps a port
/// that stands in for WM_COPYDATA: a stream socket in the abstract namespace whose name is made
/// from the user's id and the caption. A sender (Send) connects, hands over its number and data
/// block, and waits for the window procedure's result. The form receives the block on the GUI
/// thread as a vclmsg::CopyData message whose LParam points to a TCopyData, valid while the
/// window procedure runs.
///
/// Both ends check who is at the other end with the socket's peer credentials: the window takes
/// blocks only from processes of its own user, and a sender hands its block only to a window of
/// its own user (an abstract name has no file permissions, so another user could hold it). A
/// block larger than MaxDataSize, a request that names another caption, or one that is not
/// complete within RequestTimeoutMs is dropped without an answer.
class TCopyDataPort {
 public:
  /// The port of `form`, listening nowhere yet.
  explicit TCopyDataPort(TForm* form);
  ~TCopyDataPort();
  TCopyDataPort(const TCopyDataPort&) = delete;
  TCopyDataPort& operator=(const TCopyDataPort&) = delete;

  /// Listens under `caption` (stops listening for an empty one). False when the socket cannot
  /// be set up, for example because another window of this user holds the same caption.
  bool Listen(std::u16string_view caption);
  bool IsListening() const;

  /// Hands `size` bytes at `data` with the number `dwdata` to the window of this user whose
  /// caption is `caption`, and waits up to `timeoutms` for it to be handled. True with the
  /// window procedure's result in `result` (when given); false when there is no such window,
  /// it belongs to another user, it dropped the block, or the time ran out. Blocks the calling
  /// thread: a program must not send to a window of its own GUI thread from that thread.
  static bool Send(std::u16string_view caption, std::uintptr_t dwdata, const void* data, std::uint32_t size,
                   std::intptr_t* result = nullptr, int timeoutms = 5000);

  /// The socket's name in the abstract namespace, without its leading zero byte.
  static std::string GetSocketName(std::u16string_view caption);

  static constexpr std::uint32_t MaxDataSize = 16u * 1024u * 1024u;
  static constexpr int RequestTimeoutMs = 5000;

 private:
  void Clean();
  /// What listens for `form` under a caption that is not empty, or null when it cannot be set
  /// up; and its end (null: none). Each implementation's own.
  static TCopyDataListener* NewListener(TForm* form, std::u16string_view caption);
  static void DropListener(TCopyDataListener* listener);

  TForm* form;
  TCopyDataListener* listener;
};
