// XFILETXT: a text file held as lines, in four character formats and four kinds of line end.
#pragma once

#include "xbase.h"
#include "xfile.h"
#include "xstring.h"
#include "xvector.h"

class XBUFFER;

/// Character format of a text file, recognised by the byte-order mark at its start.
enum XFILETXTFORMATCHAR : XBYTE {
  XFILETXTFORMATCHAR_NONE = 0,
  XFILETXTFORMATCHAR_ASCII = 1,     ///< no mark; written and read as UTF-8 without a mark
  XFILETXTFORMATCHAR_UTF8 = 2,      ///< mark EF BB BF
  XFILETXTFORMATCHAR_UTF16_BE = 3,  ///< mark FE FF, 16-bit units high byte first
  XFILETXTFORMATCHAR_UTF16_LE = 4,  ///< mark FF FE, 16-bit units low byte first
};

/// Line-end kind of a text file.
enum XFILETXTTYPELF : XBYTE {
  XFILETXTTYPELF_NONE = 0,
  XFILETXTTYPELF_0A = 1,    ///< LF
  XFILETXTTYPELF_0D = 2,    ///< CR
  XFILETXTTYPELF_0A0D = 3,  ///< LF then CR
  XFILETXTTYPELF_0D0A = 4,  ///< CR then LF
};

/// Bytes read per block; a line cut by the end of a block is carried into the next.
#define XFILETXT_MAXBUFFER 1024000
/// GetAllInOneLine up to the last line.
#define XFILETXT_TOLASTLINE 0x80000000u

/// A text file as a list of lines without their line ends. Open and Create neither read
/// nor write: ReadAllFile takes the whole file into lines, WriteAllFile writes them all
/// back (and cuts whatever older content lay beyond).
class XFILETXT : public XFILECONTAINER {
 public:
  XFILETXT();
  ~XFILETXT() override;

  /// Opens the file; a format not set before becomes the one its mark shows. The line-end
  /// kind becomes CR LF.
  [[nodiscard]] virtual bool Open(const XSTRING& path, bool readonly = true);
  /// Creates (or truncates) the file, to be written in `format` with `typelf` line ends.
  [[nodiscard]] virtual bool Create(const XSTRING& path, XFILETXTFORMATCHAR format = XFILETXTFORMATCHAR_ASCII,
                      XFILETXTTYPELF typelf = XFILETXTTYPELF_0D0A);
  virtual bool IsOpen();
  /// Closes the file; nothing is written.
  [[nodiscard]] virtual bool Close();

  XFILETXTFORMATCHAR GetFormatChar() const { return formatchar; }
  bool SetFormatChar(XFILETXTFORMATCHAR format) {
    formatchar = format;
    return true;
  }
  XFILETXTTYPELF GetTypeLF() const { return typelf; }
  bool SetTypeLF(XFILETXTTYPELF kind) {
    typelf = kind;
    return true;
  }
  /// Format and line-end kind back to none.
  void DeleteFormat();

  /// The format the file's first bytes show (ASCII without a mark or for fewer than 3
  /// bytes); the position stays. `sizebom` receives the mark's size.
  XFILETXTFORMATCHAR GetFormatCharFromFile(XDWORD* sizebom = nullptr);
  /// The mark of `format` into `bytes` (room for 3); true when it has at least one byte.
  static bool GetBOM(XFILETXTFORMATCHAR format, XBYTE* bytes, XDWORD& size);
  /// Bytes per character unit: 1 for formats none to UTF-8, 2 for UTF-16, 0 otherwise.
  static XDWORD SizeOfCharacter(XFILETXTFORMATCHAR format);
  /// The line-end bytes of `format` and `kind` into `bytes` (room for 4); false only
  /// without an output.
  static bool GetLF(XFILETXTFORMATCHAR format, XFILETXTTYPELF kind, XBYTE* bytes, XDWORD* size);

  int GetNLines() const { return static_cast<int>(lines.GetSize()); }
  /// The line at `index` from 0, or null.
  XSTRING* GetLine(int index) const;
  /// `out` = the lines from `start` to `end` - 1 joined without a separator.
  bool GetAllInOneLine(XSTRING& out, XDWORD start = 0, XDWORD end = XFILETXT_TOLASTLINE) const;
  bool AddLine(const XCHAR* line);
  bool AddLine(const XSTRING& line);
  bool DeleteAllLines();

  /// Reads the whole file into lines. A read error before the end of the file gives false
  /// (the complete lines read so far stay): what was read is not the whole file.
  bool ReadAllFile();
  /// Writes the mark and every line with its line end from position 0, then cuts the file
  /// there. False (and the file untouched) without lines. A content longer than the file
  /// first takes its room on the disk; when it cannot, false and the old content whole.
  [[nodiscard]] bool WriteAllFile();
  /// Splits bytes that came from elsewhere into lines of `format` (1 to 4), appended.
  bool AddBufferLines(XFILETXTFORMATCHAR format, XBUFFER& buffer);

  /// Finds the first line end in `length` bytes: the line's length and the line end's
  /// kind and size, in character units. A CR or LF that is the last unit at hand counts
  /// as a one-unit line end.
  static bool GetSizeOfLine(XFILETXTFORMATCHAR format, const XBYTE* bytes, XDWORD length, XDWORD& linesize,
                            XFILETXTTYPELF& kind, XDWORD& lfsize);
  /// Decodes `nunits` character units of `format` into `line`.
  static bool ConvertBufferToLine(XFILETXTFORMATCHAR format, const XBYTE* bytes, XDWORD nunits, XSTRING& line);
  /// Decodes and appends a new line; false only when memory is short.
  bool AddLineFromBuffer(XFILETXTFORMATCHAR format, const XBYTE* bytes, XDWORD nunits);

  XFILETXT(const XFILETXT&) = delete;
  XFILETXT& operator=(const XFILETXT&) = delete;

 protected:
  XFILETXTFORMATCHAR formatchar;
  XFILETXTTYPELF typelf;
  XVECTOR<XSTRING*> lines;

 private:
  bool EncodeLine(const XSTRING& line, XBUFFER& content, XBYTE*& scratch, XDWORD& scratchsize) const;
  /// Writes `count` zero bytes from `position` (at most the size).
  bool WriteZerosFrom(XQWORD position, XQWORD count);
  void Clean();
};
