// XFILETXT: reading a text file in blocks into lines, writing lines back whole, splitting buffers.
#include "xfiletxt.h"

#include <cstring>
#include <new>

#include "xbuffer.h"

namespace {

const XBYTE CR = 0x0D;
const XBYTE LF = 0x0A;

// The character unit at `bytes` in `format`.
XWORD UnitAt(XFILETXTFORMATCHAR format, const XBYTE* bytes) {
  // Builds one character unit from the bytes at hand. UTF-16 takes two bytes in the order the
  // format gives, so the caller must have both bytes: 0x00 0x0A reads as 0x000A in big-endian and
  // as 0x0A00 in little-endian. Every other format takes a single byte.
  switch (format) {
    case XFILETXTFORMATCHAR_UTF16_BE:
      return static_cast<XWORD>((bytes[0] << 8) | bytes[1]);
    case XFILETXTFORMATCHAR_UTF16_LE:
      return static_cast<XWORD>(bytes[0] | (bytes[1] << 8));
    default:
      return bytes[0];
  }
}

// Accepts formats 1 to 4 through the enum's contiguous values, so format none (0) is refused.
bool IsKnownFormat(XFILETXTFORMATCHAR format) {
  return format >= XFILETXTFORMATCHAR_ASCII && format <= XFILETXTFORMATCHAR_UTF16_LE;
}

}  // namespace

// Each method checks file for null before using it, so an instance whose primary file could not be
// created fails its file calls instead of crashing.
XFILETXT::XFILETXT() {
  Clean();
  CreatePrimaryFile();
}

// The lines are freed before the primary file is deleted, and Clean then resets the format and
// line-end kind.
XFILETXT::~XFILETXT() {
  DeleteAllLines();
  DeletePrimaryFile();  // closes a file still open
  Clean();
}

void XFILETXT::Clean() {
  formatchar = XFILETXTFORMATCHAR_NONE;
  typelf = XFILETXTTYPELF_NONE;
}

bool XFILETXT::Open(const XSTRING& path, bool readonly) {
  if (!file) return false;
  if (!file->Open(path.Get(), readonly)) return false;
  // A format set earlier by SetFormatChar or Create is kept; only an unset one is taken from the
  // file's mark. The line-end kind is set to CR LF whatever the file holds.
  if (formatchar == XFILETXTFORMATCHAR_NONE) formatchar = GetFormatCharFromFile();
  typelf = XFILETXTTYPELF_0D0A;
  return true;
}

bool XFILETXT::Create(const XSTRING& path, XFILETXTFORMATCHAR format, XFILETXTTYPELF kind) {
  // The format and kind are stored before the file check, so they stay set even when the creation
  // fails.
  formatchar = format;
  typelf = kind;
  if (!file) return false;
  return file->Create(path.Get());
}

bool XFILETXT::IsOpen() { return file && file->IsOpen(); }

bool XFILETXT::Close() {
  if (!file) return false;
  return file->Close();
}

void XFILETXT::DeleteFormat() {
  formatchar = XFILETXTFORMATCHAR_NONE;
  typelf = XFILETXTTYPELF_NONE;
}

XFILETXTFORMATCHAR XFILETXT::GetFormatCharFromFile(XDWORD* sizebom) {
  if (sizebom) *sizebom = 0;
  if (!file || !file->IsOpen()) return XFILETXTFORMATCHAR_NONE;

  // The current position is saved and restored around the 3-byte read at offset 0, so callers can
  // probe the mark mid-file. For example, bytes FF FE 41 give UTF-16 LE with a mark of size 2. The
  // third byte only matters for UTF-8.
  XQWORD position = 0;
  file->GetPosition(position);
  file->SetPosition(0);

  XFILETXTFORMATCHAR format = XFILETXTFORMATCHAR_ASCII;
  XDWORD size = 0;
  XBYTE mark[3] = {0, 0, 0};
  if (file->Read(mark, 3u)) {
    if (mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
      format = XFILETXTFORMATCHAR_UTF8;
      size = 3;
    } else if (mark[0] == 0xFE && mark[1] == 0xFF) {
      format = XFILETXTFORMATCHAR_UTF16_BE;
      size = 2;
    } else if (mark[0] == 0xFF && mark[1] == 0xFE) {
      format = XFILETXTFORMATCHAR_UTF16_LE;
      size = 2;
    }
  }
  if (sizebom) *sizebom = size;
  file->SetPosition(position);
  return format;
}

bool XFILETXT::GetBOM(XFILETXTFORMATCHAR format, XBYTE* bytes, XDWORD& size) {
  // The size is reset before the null check, so a caller never reads a stale size. ASCII and none
  // have no mark and give false.
  size = 0;
  if (!bytes) return false;
  switch (format) {
    case XFILETXTFORMATCHAR_UTF8:
      bytes[0] = 0xEF;
      bytes[1] = 0xBB;
      bytes[2] = 0xBF;
      size = 3;
      break;
    case XFILETXTFORMATCHAR_UTF16_BE:
      bytes[0] = 0xFE;
      bytes[1] = 0xFF;
      size = 2;
      break;
    case XFILETXTFORMATCHAR_UTF16_LE:
      bytes[0] = 0xFF;
      bytes[1] = 0xFE;
      size = 2;
      break;
    default:
      break;
  }
  return size > 0;
}

XDWORD XFILETXT::SizeOfCharacter(XFILETXTFORMATCHAR format) {
  switch (format) {
    case XFILETXTFORMATCHAR_NONE:
    case XFILETXTFORMATCHAR_ASCII:
    case XFILETXTFORMATCHAR_UTF8:
      return 1;
    case XFILETXTFORMATCHAR_UTF16_BE:
    case XFILETXTFORMATCHAR_UTF16_LE:
      return 2;
    default:
      return 0;
  }
}

// Each line-end unit is widened to the format's unit size. CR LF in UTF-16 LE gives 0D 00 0A 00,
// which is why bytes needs room for 4. An unknown kind or format returns true with size 0, so
// nothing is written as a line end.
bool XFILETXT::GetLF(XFILETXTFORMATCHAR format, XFILETXTTYPELF kind, XBYTE* bytes, XDWORD* size) {
  if (!bytes || !size) return false;
  *size = 0;
  XBYTE units[2];
  XDWORD nunits = 0;
  switch (kind) {
    case XFILETXTTYPELF_0A:
      units[0] = LF;
      nunits = 1;
      break;
    case XFILETXTTYPELF_0D:
      units[0] = CR;
      nunits = 1;
      break;
    case XFILETXTTYPELF_0A0D:
      units[0] = LF;
      units[1] = CR;
      nunits = 2;
      break;
    case XFILETXTTYPELF_0D0A:
      units[0] = CR;
      units[1] = LF;
      nunits = 2;
      break;
    default:
      return true;
  }
  for (XDWORD c = 0; c < nunits; c++) {
    switch (format) {
      case XFILETXTFORMATCHAR_ASCII:
      case XFILETXTFORMATCHAR_UTF8:
        bytes[(*size)++] = units[c];
        break;
      case XFILETXTFORMATCHAR_UTF16_BE:
        bytes[(*size)++] = 0;
        bytes[(*size)++] = units[c];
        break;
      case XFILETXTFORMATCHAR_UTF16_LE:
        bytes[(*size)++] = units[c];
        bytes[(*size)++] = 0;
        break;
      default:
        return true;
    }
  }
  return true;
}

XSTRING* XFILETXT::GetLine(int index) const {
  if (index < 0) return nullptr;
  return lines.Get(static_cast<XDWORD>(index));
}

bool XFILETXT::GetAllInOneLine(XSTRING& out, XDWORD start, XDWORD end) const {
  out.Empty();
  // The end is clamped to the line count. A start at or past the end joins nothing and gives
  // false, as does a range of empty lines only.
  if (end == XFILETXT_TOLASTLINE || end > lines.GetSize()) end = lines.GetSize();
  for (XDWORD c = start; c < end; c++) {
    XSTRING* line = lines.GetUnchecked(c);
    if (line) out.Add(*line);
  }
  return !out.IsEmpty();
}

bool XFILETXT::AddLine(const XCHAR* line) {
  if (!line) return false;
  XSTRING* copy = new (std::nothrow) XSTRING();
  if (!copy) return false;
  // An empty text skips Set and still appends an empty line. The new copy is freed when either Set
  // or Add fails, so nothing leaks.
  if ((*line && !copy->Set(line)) || !lines.Add(copy)) {
    delete copy;
    return false;
  }
  return true;
}

bool XFILETXT::AddLine(const XSTRING& line) {
  XSTRING* copy = new (std::nothrow) XSTRING();
  if (!copy) return false;
  if ((line.GetSize() && !copy->Set(line)) || !lines.Add(copy)) {
    delete copy;
    return false;
  }
  return true;
}

bool XFILETXT::DeleteAllLines() {
  if (lines.IsEmpty()) return false;
  lines.DeleteContents();
  lines.DeleteAll();
  return true;
}

// Returns at the first CR or LF found, and counts are in units. For example, ASCII "ab" CR LF "cd"
// gives linesize 2, kind 0D0A and lfsize 2. LF CR is paired as 0A0D, but CR CR counts as two
// separate line ends.
bool XFILETXT::GetSizeOfLine(XFILETXTFORMATCHAR format, const XBYTE* bytes, XDWORD length, XDWORD& linesize,
                             XFILETXTTYPELF& kind, XDWORD& lfsize) {
  linesize = 0;
  lfsize = 0;
  kind = XFILETXTTYPELF_NONE;
  if (!bytes) return false;
  XDWORD unitsize;
  switch (format) {
    case XFILETXTFORMATCHAR_NONE:
    case XFILETXTFORMATCHAR_ASCII:
    case XFILETXTFORMATCHAR_UTF8:
      unitsize = 1;
      break;
    case XFILETXTFORMATCHAR_UTF16_BE:
    case XFILETXTFORMATCHAR_UTF16_LE:
      unitsize = 2;
      break;
    default:
      return false;
  }
  const XDWORD nunits = length / unitsize;  // an odd last byte of UTF-16 is not scanned
  for (XDWORD c = 0; c < nunits; c++) {
    XWORD unit = UnitAt(format, bytes + c * unitsize);
    if (unit != CR && unit != LF) continue;
    linesize = c;
    lfsize = 1;
    kind = unit == CR ? XFILETXTTYPELF_0D : XFILETXTTYPELF_0A;
    if (c + 1 < nunits) {
      XWORD next = UnitAt(format, bytes + (c + 1) * unitsize);
      if (unit == CR && next == LF) {
        lfsize = 2;
        kind = XFILETXTTYPELF_0D0A;
      } else if (unit == LF && next == CR) {
        lfsize = 2;
        kind = XFILETXTTYPELF_0A0D;
      }
    }
    return true;
  }
  return false;
}

bool XFILETXT::ConvertBufferToLine(XFILETXTFORMATCHAR format, const XBYTE* bytes, XDWORD nunits, XSTRING& line) {
  line.Empty();
  // Zero units give false with an empty line; AddLineFromBuffer relies on this to store blank
  // lines. "a", LF, LF, "b" therefore yields three lines, the middle one empty. ASCII is decoded
  // as UTF-8 too. Each UTF-16 unit becomes one XCHAR as is.
  if (!bytes || !nunits) return false;
  switch (format) {
    case XFILETXTFORMATCHAR_ASCII:
    case XFILETXTFORMATCHAR_UTF8:
      return line.ConvertFromUTF8(bytes, nunits);
    case XFILETXTFORMATCHAR_UTF16_BE:
    case XFILETXTFORMATCHAR_UTF16_LE: {
      if (!line.ReAllocBuffer(nunits)) return false;
      XCHAR* text = line.Get();
      for (XDWORD c = 0; c < nunits; c++) text[c] = UnitAt(format, bytes + c * 2);
      return true;
    }
    default:
      return false;
  }
}

bool XFILETXT::AddLineFromBuffer(XFILETXTFORMATCHAR format, const XBYTE* bytes, XDWORD nunits) {
  XSTRING* line = new (std::nothrow) XSTRING();
  if (!line) return false;
  // The conversion result is ignored: a line that fails to decode or has no units is still
  // appended, so the line count follows the line ends.
  ConvertBufferToLine(format, bytes, nunits, *line);
  if (!lines.Add(line)) {
    delete line;
    return false;
  }
  return true;
}

bool XFILETXT::ReadAllFile() {
  if (!file || !file->IsOpen()) return false;
  DeleteAllLines();

  XDWORD sizebom = 0;
  const XFILETXTFORMATCHAR detected = GetFormatCharFromFile(&sizebom);
  // A read fault while probing the mark stops the read before any line is produced.
  if (file->GetLastFault() == XFILEFAULT_READ) return false;
  // Only an unset formatchar takes the detected format. Decoding below always uses the detected
  // format and its unit size.
  if (formatchar == XFILETXTFORMATCHAR_NONE) formatchar = detected;
  const XDWORD charsize = SizeOfCharacter(detected);
  // Starts reading past the mark so that it never becomes part of the first line.
  if (!file->SetPosition(sizebom)) return false;

  XBYTE* block = new (std::nothrow) XBYTE[XFILETXT_MAXBUFFER];
  if (!block) return false;
  XBUFFER carry(false);  // the start of a line that the end of a block cut

  bool result = true;
  bool endoffile = false;
  // A lone CR or LF as the last unit of a block may be the first half of a pair whose
  // second half opens the next block: it is then one line end, not two.
  XWORD partner = 0;
  bool partnersetskind = false;

  while (!endoffile) {
    XDWORD got = XFILETXT_MAXBUFFER;
    // Read takes the wanted size in got and returns the size read. A false result without a fault
    // marks the end of the file, and the bytes got in that last read are still split into lines.
    if (!file->Read(block, &got)) {
      if (file->GetLastFault() != XFILEFAULT_NONE) {
        result = false;  // a failing disk, not the end: the rest of the file is unknown
        break;
      }
      endoffile = true;
    }
    if (!got) break;

    XDWORD offset = 0;
    // Example: a block ending in CR followed by a block starting with LF. The LF is skipped as the
    // second half of one line end, and a kind set from that lone CR becomes CR LF.
    if (partner) {
      if (got >= charsize && UnitAt(detected, block) == partner) {
        offset = charsize;
        if (partnersetskind) typelf = partner == LF ? XFILETXTTYPELF_0D0A : XFILETXTTYPELF_0A0D;
      }
      partner = 0;
    }

    while (offset < got) {
      XDWORD linesize = 0;
      XDWORD lfsize = 0;
      XFILETXTTYPELF kind = XFILETXTTYPELF_NONE;
      // Bytes without a line end are the start of a line cut by the block's end. They wait in
      // carry until the next block, and a trailing odd byte of UTF-16 waits along with them.
      if (!GetSizeOfLine(detected, block + offset, got - offset, linesize, kind, lfsize)) {
        if (!carry.Add(block + offset, got - offset)) result = false;
        break;
      }
      const bool setskind = typelf == XFILETXTTYPELF_NONE;
      if (setskind) typelf = kind;

      bool added;
      if (carry.IsEmpty()) {
        added = AddLineFromBuffer(detected, block + offset, linesize);
      } else {
        // The line's own units are appended to the carried start and the whole is decoded as one
        // line. For example, "ab" at a block's end plus "c" LF at the next block's start gives
        // "abc". A linesize of 0 adds nothing, and AddLineFromBuffer is called before added is
        // tested, so the line is stored either way.
        added = !linesize || carry.Add(block + offset, linesize * charsize);
        added = AddLineFromBuffer(detected, carry.Get(), carry.GetSize() / charsize) && added;
        carry.Resize(0);
      }
      if (!added) result = false;
      // The offset is advanced in bytes, and line ends are counted as well.
      offset += (linesize + lfsize) * charsize;

      // Only a one-unit line end that is the block's last unit and not at the end of the file can
      // have its partner in the next block.
      if (lfsize == 1 && offset == got && !endoffile) {
        partner = kind == XFILETXTTYPELF_0D ? LF : CR;
        partnersetskind = setskind;
      }
    }
    if (!result) break;
  }

  // Text after the last line end, with no line end of its own, becomes the final line.
  if (result && !carry.IsEmpty()) result = AddLineFromBuffer(detected, carry.Get(), carry.GetSize() / charsize);
  delete[] block;
  return result;
}

bool XFILETXT::EncodeLine(const XSTRING& line, XBUFFER& content, XBYTE*& scratch, XDWORD& scratchsize) const {
  const XDWORD size = line.GetSize();
  if (!size) return true;
  const XCHAR* text = line.Get();
  switch (formatchar) {
    case XFILETXTFORMATCHAR_ASCII:
    case XFILETXTFORMATCHAR_UTF8: {
      // Format 1 writes characters above 0x7F as UTF-8 too: its reader decodes UTF-8,
      // so "é" reads back as written. Plain 7-bit text is the same bytes either way.
      const XDWORD needed = size * 3 + 1;
      // scratch is reused across lines and only grows, and the caller frees it. size times 3 plus
      // 1 covers up to 3 UTF-8 bytes per XCHAR and one more byte. A 10-character line needs 31
      // bytes.
      if (needed > scratchsize) {
        XBYTE* bigger = new (std::nothrow) XBYTE[needed];
        if (!bigger) return false;
        delete[] scratch;
        scratch = bigger;
        scratchsize = needed;
      }
      if (line.IsEmpty()) return true;  // a first character 0: nothing to encode
      int count = 0;
      if (!line.ConvertToUTF8(scratch, scratchsize, count)) return false;
      // A conversion that yields no bytes adds nothing and still succeeds.
      return count <= 0 || content.Add(scratch, static_cast<XDWORD>(count));
    }
    case XFILETXTFORMATCHAR_UTF16_BE:
    case XFILETXTFORMATCHAR_UTF16_LE: {
      const XDWORD needed = size * 2;
      if (needed > scratchsize) {
        XBYTE* bigger = new (std::nothrow) XBYTE[needed];
        if (!bigger) return false;
        delete[] scratch;
        scratch = bigger;
        scratchsize = needed;
      }
      const bool bigendian = formatchar == XFILETXTFORMATCHAR_UTF16_BE;
      for (XDWORD c = 0; c < size; c++) {
        XBYTE high = static_cast<XBYTE>(text[c] >> 8);
        XBYTE low = static_cast<XBYTE>(text[c] & 0xFF);
        // Each XCHAR is split into its two bytes. 0x00E9 is written as 00 E9 in big-endian and as
        // E9 00 in little-endian.
        scratch[c * 2] = bigendian ? high : low;
        scratch[c * 2 + 1] = bigendian ? low : high;
      }
      return content.Add(scratch, needed);
    }
    default:
      // Format none writes no bytes for a line and still succeeds, so only the mark and line ends
      // are written.
      return true;
  }
}

bool XFILETXT::WriteAllFile() {
  if (!file || !file->IsOpen() || lines.IsEmpty()) return false;

  XBYTE bom[3];
  XDWORD bomsize = 0;
  GetBOM(formatchar, bom, bomsize);
  XBYTE lf[4];
  XDWORD lfsize = 0;
  GetLF(formatchar, typelf, lf, &lfsize);

  // The whole content is assembled first and written with one call.
  XBUFFER content(false);
  if (bomsize && !content.Add(bom, bomsize)) return false;
  XDWORD scratchsize = 0;
  XBYTE* scratch = nullptr;
  bool result = true;
  XQWORD room = 0;
  for (XDWORD c = 0; result && c < lines.GetSize(); c++) {
    XSTRING* line = lines.GetUnchecked(c);
    // The content grows exactly to each new size: room is made ahead for at least the
    // most this line can take (3 bytes a character), twice the room so far, so that the
    // content is copied a bounded number of times instead of once per line.
    XQWORD worst = content.GetSize() + (line ? static_cast<XQWORD>(line->GetSize()) * 3 : 0) + lfsize;
    // Example of the reserved room: it starts at 0. A first worst case of 100 reserves 100, and a
    // next worst case of 150 reserves 200, twice the room. Sizes past 32 bits are never reserved.
    if (worst > room && worst <= 0xFFFFFFFFull) {
      XQWORD wanted = room * 2 > worst ? room * 2 : worst;
      if (wanted > 0xFFFFFFFFull) wanted = 0xFFFFFFFFull;
      XDWORD size = content.GetSize();
      if (content.Resize(static_cast<XDWORD>(wanted), false) && content.Resize(size, false)) room = wanted;
    }
    // A null line entry is skipped but still gets its line end.
    if (line && !EncodeLine(*line, content, scratch, scratchsize)) result = false;
    if (result && lfsize && !content.Add(lf, lfsize)) result = false;
  }
  delete[] scratch;
  if (!result) return false;

  // A longer content first takes its room on the disk: a full disk then fails the write
  // before any byte of the old content is overwritten, and the file is cut back to it. The
  // extra bytes are written (a resize may reserve nothing on the disk).
  const XQWORD oldsize = file->GetSize();
  // On failure the file is cut back to its old size, removing any zeros already written past it.
  if (content.GetSize() > oldsize && !WriteZerosFrom(oldsize, content.GetSize() - oldsize)) {
    file->SetSize(oldsize);
    return false;
  }
  if (!file->SetPosition(0)) return false;
  if (!content.IsEmpty() && !file->Write(content)) return false;
  XQWORD position = 0;
  if (!file->GetPosition(position)) return false;
  // Cutting at the end of the write removes any longer old tail. For example, an old file of 500
  // bytes with a new content of 300 ends at 300 bytes. An empty content cuts the file to 0 bytes.
  return file->SetSize(position);
}

bool XFILETXT::WriteZerosFrom(XQWORD position, XQWORD count) {
  if (!file->SetPosition(position)) return false;
  // Zeros are written in chunks of at most 64 KiB from one static block. For example, 70000 bytes
  // are written as 65536 and then 4464.
  static const XBYTE zeros[65536] = {};
  while (count) {
    const XDWORD size = count < sizeof(zeros) ? static_cast<XDWORD>(count) : static_cast<XDWORD>(sizeof(zeros));
    if (!file->Write(zeros, size)) return false;
    count -= size;
  }
  return true;
}

bool XFILETXT::AddBufferLines(XFILETXTFORMATCHAR format, XBUFFER& buffer) {
  if (buffer.IsEmpty() || !IsKnownFormat(format)) return false;
  // The format is stored before any line is split, and it stays set even when a later line fails.
  // A line-end kind already set is kept over the buffer's own kind.
  formatchar = format;
  const XDWORD charsize = SizeOfCharacter(format);
  const XBYTE* bytes = buffer.Get();
  const XDWORD size = buffer.GetSize();

  XDWORD offset = 0;
  while (offset < size) {
    XDWORD linesize = 0;
    XDWORD lfsize = 0;
    XFILETXTTYPELF kind = XFILETXTTYPELF_NONE;
    if (!GetSizeOfLine(format, bytes + offset, size - offset, linesize, kind, lfsize)) {
      // The rest after the last line end becomes a final line, and an odd trailing byte of UTF-16
      // is dropped by the division. A buffer ending in a line end stops at the size, so "a" LF
      // gives one line.
      if (!AddLineFromBuffer(format, bytes + offset, (size - offset) / charsize)) return false;
      break;
    }
    if (typelf == XFILETXTTYPELF_NONE) typelf = kind;
    if (!AddLineFromBuffer(format, bytes + offset, linesize)) return false;
    offset += (linesize + lfsize) * charsize;
  }
  return true;
}
