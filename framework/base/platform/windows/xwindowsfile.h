// XWINDOWSFILE: the Windows kind of XFILE, on the C library's buffered byte streams.
#pragma once

#include "xfile.h"

/// A file on a C library stream opened on a 16-bit path. Offsets are 64-bit. The stream is
/// repositioned in place whenever the object switches between reading and writing, as the
/// C library requires.
class XWINDOWSFILE : public XFILE {
 public:
  XWINDOWSFILE();
  ~XWINDOWSFILE() override;

  using XFILE::Create;
  using XFILE::Erase;
  using XFILE::Exist;
  using XFILE::Open;
  using XFILE::Write;

  bool Exist(const XCHAR* path) override;
  bool Open(const XCHAR* path, bool readonly = true) override;
  bool Create(const XCHAR* path) override;
  bool SetSize(XQWORD size) override;
  bool GetPosition(XQWORD& position) override;
  bool SetPosition(XQWORD position) override;
  bool Read(XBYTE* buffer, XDWORD size, CIPHER* cipher = nullptr) override;
  bool Read(XBYTE* buffer, XDWORD* size, CIPHER* cipher = nullptr) override;
  bool Write(const XBYTE* buffer, XDWORD size, CIPHER* cipher = nullptr) override;
  bool Flush() override;
  bool Close() override;
  bool Erase(const XCHAR* path, bool overwrite = false) override;
  bool Rename(const XCHAR* pathold, const XCHAR* pathnew) override;
  void* GetFileStructHandle() override;
  bool ActualizeSize() override;
  bool Replace(const XCHAR* path, XFILEWRITER writer, void* param, bool inplace = false) override;

 private:
  enum LASTACCESS { LASTACCESS_NONE, LASTACCESS_READ, LASTACCESS_WRITE };

  bool OpenStream(const XCHAR* path, const XCHAR* mode);
  bool IsReady() const { return isopen && filehandle; }
  bool PrepareAccess(LASTACCESS access);
  XDWORD ReadStream(XBYTE* buffer, XDWORD size, CIPHER* cipher, bool& ciphered);
  void Clean();
  static bool FlushAside(const XPATH& aside);
  bool AsideHoldsContent(const XPATH& aside);
  static bool SwapIn(const XPATH& target, const XPATH& aside, bool& keepaside);
  /// Removes the aside files of `target` that a killed save left; `own` is this save's, just written.
  static void RemoveStaleAsideFiles(const XPATH& target, const XPATH& own);
  static bool IsAsideOf(const XCHAR* entry, const XCHAR* name, XDWORD namesize);
  static bool LockAside(void* file);

  void* filehandle;  ///< the C library stream, null when closed
  LASTACCESS lastaccess;
  bool lastwritefailed;  ///< the last write of the open file did not reach the file whole (its flush included)
};
