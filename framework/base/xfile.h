// XFILE: the abstract binary file made through XFACTORY, and XFILECONTAINER, the owner of one.
#pragma once

#include "xbase.h"
#include "xpath.h"

class XBUFFER;

/// The cipher hook of file reads and writes: n bytes in, n bytes out in the result buffer.
/// The framework has no cipher of its own; every caller passes none.
class CIPHER {
 public:
  virtual ~CIPHER() {}
  virtual bool Cipher(const XBYTE* data, XDWORD size) = 0;
  virtual bool Uncipher(const XBYTE* data, XDWORD size) = 0;
  /// Holds the output of the last Cipher or Uncipher.
  virtual XBUFFER* GetResult() = 0;
};

/// Why the last open, read or write of a file object failed. A short read at the end of
/// the file is no fault: a caller tells the end of a file from a failing disk by this.
enum XFILEFAULT {
  XFILEFAULT_NONE = 0,
  XFILEFAULT_NOTFOUND,  ///< Open or Exist: the file (or a folder on its way) does not exist
  XFILEFAULT_OPEN,      ///< Open or Create failed for another reason (rights, sharing, ...)
  XFILEFAULT_READ,      ///< a read stopped on an error before the end of the file
  XFILEFAULT_WRITE,     ///< a write or flush failed (for example a full disk)
};

/// Writes a file's whole content into the file at `path` (which it may open, truncate and
/// close as it likes); false when it could not.
typedef bool (*XFILEWRITER)(const XPATH& path, void* param);

/// SetPosition to this position goes to the end of the file.
#define XFILE_SEEKEND (static_cast<XQWORD>(-1))

/// A binary file. Sizes and positions are 64-bit. Paths are zero-terminated 16-bit texts
/// in which the backslash and the slash both separate. Exist, OverwriteContent and Erase
/// open through this same object, so they close a file it holds open.
class XFILE {
 public:
  XFILE();
  virtual ~XFILE();

  /// True when the file can be opened for reading (the object is closed afterwards).
  virtual bool Exist(const XCHAR* path) = 0;
  /// Opens an existing file, read-only or for reading and writing (nothing is truncated).
  [[nodiscard]] virtual bool Open(const XCHAR* path, bool readonly = true) = 0;
  /// Creates the file, or truncates an existing one, for reading and writing.
  [[nodiscard]] virtual bool Create(const XCHAR* path) = 0;
  virtual bool SetSize(XQWORD size) = 0;
  virtual bool GetPosition(XQWORD& position) = 0;
  /// Positions from the start; XFILE_SEEKEND goes to the end. Beyond the size: false.
  virtual bool SetPosition(XQWORD position) = 0;
  /// Reads exactly `size` bytes; false when fewer arrived (they stay in the buffer).
  virtual bool Read(XBYTE* buffer, XDWORD size, CIPHER* cipher = nullptr) = 0;
  /// Reads up to `*size` bytes and writes back how many arrived; true only when all did.
  virtual bool Read(XBYTE* buffer, XDWORD* size, CIPHER* cipher = nullptr) = 0;
  [[nodiscard]] virtual bool Write(const XBYTE* buffer, XDWORD size, CIPHER* cipher = nullptr) = 0;
  virtual bool Flush() = 0;
  /// Flushes and closes; false when the file was not open or a last write failed.
  [[nodiscard]] virtual bool Close();
  /// Deletes an existing file, with `overwrite` after filling its bytes with zeros.
  virtual bool Erase(const XCHAR* path, bool overwrite = false) = 0;
  /// Renames a file; an existing file of the new name is replaced.
  virtual bool Rename(const XCHAR* pathold, const XCHAR* pathnew) = 0;
  /// The platform's stream of the open file, or null.
  virtual void* GetFileStructHandle() = 0;
  /// Measures the size anew (the position stays).
  virtual bool ActualizeSize() = 0;
  /// Replaces the file at `path` whole: `writer` writes the new content into a new file
  /// beside it, which is flushed to the disk and then takes the old file's place in one
  /// step, so a failure at any point (full disk, cut-off write, kill) leaves the previous
  /// file as it was. The new file keeps the old one's permission bits; a symbolic link at
  /// `path` stays, and the file it leads to gets the new content; a file this user may not
  /// write is not replaced. With `inplace`, a writable file in a folder that takes no new
  /// file is written in its place instead. Closes a file this object holds open. The base
  /// does nothing and gives false.
  [[nodiscard]] virtual bool Replace(const XCHAR* path, XFILEWRITER writer, void* param, bool inplace = false);

  bool Exist(const XPATH& path) { return Exist(path.Get()); }
  [[nodiscard]] bool Open(const XPATH& path, bool readonly = true) { return Open(path.Get(), readonly); }
  [[nodiscard]] bool Create(const XPATH& path) { return Create(path.Get()); }
  bool Erase(const XPATH& path, bool overwrite = false) { return Erase(path.Get(), overwrite); }
  [[nodiscard]] bool Write(XBUFFER& buffer);

  /// The size as last measured by ActualizeSize.
  XQWORD GetSize() const { return cachedsize; }
  bool IsOpen() const { return isopen; }
  /// The path given to the last Open or Create.
  const XPATH& GetPathFile() const { return xpathfile; }
  XFILEFAULT GetLastFault() const { return lastfault; }
  /// True while Replace's writer writes the file in its place (not a new file beside it).
  bool IsReplacingInPlace() const { return replacinginplace; }
  /// Fills the file's bytes with zeros (in blocks of 1024) and closes it.
  bool OverwriteContent(const XCHAR* path);

  XFILE(const XFILE&) = delete;
  XFILE& operator=(const XFILE&) = delete;

 protected:
  bool isopen;
  XPATH xpathfile;
  XQWORD cachedsize;
  XFILEFAULT lastfault;
  bool replacinginplace;

 private:
  void Clean();
};

/// Base of the classes that own exactly one file object taken from XFACTORY.
class XFILECONTAINER {
 public:
  XFILECONTAINER();
  virtual ~XFILECONTAINER();

  /// Takes a file object from the factory; false when it gives none.
  bool CreatePrimaryFile();
  /// Gives an owned file object back to the factory; false when there is none.
  bool DeletePrimaryFile();
  XFILE* GetPrimaryFile() const { return file; }

  XFILECONTAINER(const XFILECONTAINER&) = delete;
  XFILECONTAINER& operator=(const XFILECONTAINER&) = delete;

 protected:
  XFILE* file;
  bool isowned;

 private:
  void Clean();
};
