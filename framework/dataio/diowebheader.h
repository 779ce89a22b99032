// DIOWEBHEADER: the lines of an HTTP header as read from a stream, and its first line taken apart.
#pragma once

#include "xbase.h"
#include "xstring.h"
#include "xvector.h"

class DIOSTREAM;

/// Longest header line (in bytes, its line end left out) that Read takes; a longer one, or
/// as many bytes without a line end, fails the read.
#define DIOWEBHEADER_MAXLINESIZE 8192
/// Most lines a header may have; one more fails the read.
#define DIOWEBHEADER_MAXLINES 128
/// No bound for ReadWithin.
#define DIOWEBHEADER_NOLIMIT (~0ULL)
/// Room for the texts of the first line (method, resource, reason), in characters.
#define DIOWEBHEADER_MAXPARTSIZE 1024

/// An HTTP header: its lines in arrival order, without their line ends. It owns them.
class DIOWEBHEADER {
 public:
  DIOWEBHEADER() { Clean(); }
  virtual ~DIOWEBHEADER();

  /// Reads lines from the stream's input buffer up to the empty line that ends a header,
  /// polling every millisecond while the stream is connected or has input left; `timeout`
  /// seconds bound the whole header (0: no bound). A line ends with CR LF or with a lone LF
  /// (also when the CR and the LF come in different pieces); a CR not followed by LF is part
  /// of its line. True when at least one line was read. A line longer than
  /// DIOWEBHEADER_MAXLINESIZE, or more than DIOWEBHEADER_MAXLINES lines, fail it with no
  /// lines kept. Ends also once the stream has disconnected and what is left in its input
  /// holds no complete line.
  bool Read(DIOSTREAM* stream, unsigned int timeout);
  /// Read bounded by `milliseconds` (DIOWEBHEADER_NOLIMIT: no bound).
  bool ReadWithin(DIOSTREAM* stream, XQWORD milliseconds);
  /// Whether the last Read reached the empty line that ends a header. A header cut off by
  /// the peer's close or by the time-out is not complete, whatever lines it holds.
  bool IsComplete() const { return complete; }

  /// Appends a copy; false for null.
  bool AddLine(const XCHAR* line);
  bool AddLine(const XSTRING& line);
  /// False when there were none.
  bool DeleteAllLines();
  XVECTOR<XSTRING*>* GetLines() { return &lines; }

  /// Part `index` of the first line: for a response ("HTTP/%d.%d %d %s") 0 the major and 1
  /// the minor version, 2 the status code, 3 the reason; for a request ("%s %s HTTP/%d.%d",
  /// only a line that holds "HTTP/") 0 the method, 1 the resource, 2 the major and 3 the
  /// minor version. A part the line does not supply stays 0 or empty; so does a part asked
  /// for in the other form (a number into a text). False without lines or without an out.
  bool GetMethodOrStatus(bool response, int index, int* value);
  bool GetMethodOrStatus(bool response, int index, XSTRING* text);

  DIOWEBHEADER(const DIOWEBHEADER&) = delete;
  DIOWEBHEADER& operator=(const DIOWEBHEADER&) = delete;

 protected:
  /// The value of the first line whose field name (the text before its first ":", blanks
  /// around it ignored) is `name`, ignoring ASCII case; `from` is the index to start at.
  /// The index of that line, or -1.
  int FindField(const XCHAR* name, XSTRING& value, XDWORD from = 0);

  XVECTOR<XSTRING*> lines;

 private:
  /// Takes one line, up to its LF, out of the stream's input, without its CR LF or LF; false
  /// while the input holds no LF.
  static bool ReadLine(DIOSTREAM* stream, XSTRING& line);
  /// Scans the first line into the parts; false without lines.
  bool Scan(bool response, int numbers[4], XSTRING texts[4]);
  void Clean() { complete = false; }

  bool complete;
};
