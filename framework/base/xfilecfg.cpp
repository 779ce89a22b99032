// XFILECFG: loading bound variables from an INI file and saving them back, aside then in place.
#include "xfilecfg.h"

#include <cstring>
#include <new>

#include "hashcrc32.h"
#include "xbuffer.h"
#include "xdir.h"
#include "xfactory.h"
#include "xfile.h"
#include "xfileini.h"
#include "xpathsmanager.h"

namespace {

// The journal of a save in place: "NVJ1", the configuration's path (its UTF-16 units, by
// count, little-endian), the old content (by size), then the CRC-32 of all before it. It is
// itself written aside and swapped in, so it is there whole or not at all.
const XBYTE JOURNALMAGIC[4] = {'N', 'V', 'J', '1'};

void AddDword(XBUFFER& out, XDWORD value, bool& ok) {
  XBYTE bytes[4];
  for (int c = 0; c < 4; c++) bytes[c] = static_cast<XBYTE>(value >> (8 * c));
  if (!out.Add(bytes, 4)) ok = false;
}

XDWORD DwordAt(const XBYTE* data) {
  return static_cast<XDWORD>(data[0]) | static_cast<XDWORD>(data[1]) << 8 | static_cast<XDWORD>(data[2]) << 16 |
         static_cast<XDWORD>(data[3]) << 24;
}

XDWORD Crc32(const XBYTE* data, XDWORD size) {
  HASHCRC32 crc;
  crc.Do(data, size);
  return crc.GetResultCRC32();
}

bool BuildJournal(const XPATH& target, XBUFFER& old, XBUFFER& out) {
  bool ok = out.Add(JOURNALMAGIC, 4);
  AddDword(out, target.GetSize(), ok);
  for (XDWORD c = 0; ok && c < target.GetSize(); c++) {
    const XBYTE unit[2] = {static_cast<XBYTE>(target.Get()[c] & 0xFF), static_cast<XBYTE>(target.Get()[c] >> 8)};
    ok = out.Add(unit, 2);
  }
  AddDword(out, old.GetSize(), ok);
  if (ok && old.GetSize()) ok = out.Add(old.Get(), old.GetSize());
  if (ok) AddDword(out, Crc32(out.Get(), out.GetSize()), ok);
  return ok;
}

// The path and the old content of a whole journal; false for anything else.
bool ParseJournal(XBUFFER& journal, XPATH& target, const XBYTE*& old, XDWORD& oldsize) {
  const XBYTE* data = journal.Get();
  const XDWORD size = journal.GetSize();
  if (size < 16 || std::memcmp(data, JOURNALMAGIC, 4) != 0) return false;
  if (DwordAt(data + size - 4) != Crc32(data, size - 4)) return false;
  const XDWORD units = DwordAt(data + 4);
  if (units > (size - 16) / 2) return false;
  XDWORD at = 8;
  target.Empty();
  for (XDWORD c = 0; c < units; c++, at += 2) {
    const XCHAR unit[2] = {static_cast<XCHAR>(data[at] | data[at + 1] << 8), 0};
    target.Add(unit);
  }
  oldsize = DwordAt(data + at);
  at += 4;
  if (oldsize != size - 4 - at) return false;
  old = data + at;
  return true;
}

// The whole content of a file; false when it cannot be read whole (`missing`: it is not there).
bool ReadWhole(XFILE* file, const XPATH& path, XBUFFER& out, bool* missing) {
  *missing = false;
  if (!file->Open(path, true)) {
    *missing = file->GetLastFault() == XFILEFAULT_NOTFOUND;
    return false;
  }
  bool ok = file->GetSize() <= 0xFFFFFFF0ull && out.Resize(static_cast<XDWORD>(file->GetSize()), false);
  if (ok && out.GetSize()) ok = file->Read(out.Get(), out.GetSize());
  (void)file->Close();
  return ok;
}

// Writes bytes over the file's own from its start and cuts it to their size.
bool WriteOver(XFILE* file, const XPATH& path, const XBYTE* data, XDWORD size) {
  if (!file->Open(path, false)) return false;
  bool ok = file->SetPosition(0) && (!size || file->Write(data, size)) && file->SetSize(size);
  if (!file->Close()) ok = false;
  return ok;
}

bool WriteBytes(const XPATH& path, void* param) {
  XBUFFER* bytes = static_cast<XBUFFER*>(param);
  XFACTORY* factory = XFACTORY::GetInstance();
  XFILE* file = factory ? factory->CreateFile() : nullptr;
  if (!file) return false;
  bool ok = WriteOver(file, path, bytes->Get(), bytes->GetSize());
  factory->DeleteFile(file);
  return ok;
}

// True when an entry of that name is there (a folder on its way that is none: not there).
bool EntryExists(const XPATH& path) {
  XFACTORY* factory = XFACTORY::GetInstance();
  XDIR* dir = factory ? factory->CreateDir() : nullptr;
  if (!dir) return true;
  bool there = dir->Exist(path.Get());
  factory->DeleteDir(dir);
  return there;
}

// The journal's folder, made when missing.
bool MakeFolderOf(const XPATH& path) {
  XFACTORY* factory = XFACTORY::GetInstance();
  XDIR* dir = factory ? factory->CreateDir() : nullptr;
  if (!dir) return false;
  bool ok = dir->Make(path);
  factory->DeleteDir(dir);
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// XFILECFGVALUE

XFILECFGVALUE::XFILECFGVALUE() { Clean(); }

XFILECFGVALUE::~XFILECFGVALUE() { Clean(); }

void XFILECFGVALUE::Clean() {
  type = XFILECFG_VALUETYPE_UNKNOWN;
  value = nullptr;
}

// ---------------------------------------------------------------------------------------------
// XFILECFG

XFILECFG::XFILECFG(const XCHAR* name) {
  Clean();
  if (!name || !*name) return;
  namefile.Set(name);

  XPATHSMANAGER* paths = XPATHSMANAGER::GetInstance();
  if (paths) paths->GetPathOfSection(XPATHSMANAGERSECTIONTYPE_ROOT, xpathfile, true);
  if (!xpathfile.IsEmpty()) xpathfile.Slash_Add();
  xpathfile.Add(namefile);
  xpathfile.Add(u".ini");

  fileini = new (std::nothrow) XFILEINI();
}

XFILECFG::~XFILECFG() {
  delete fileini;
  DeleteAllValues();
  Clean();
}

void XFILECFG::Clean() {
  fileini = nullptr;
  unreadable = false;
}

bool XFILECFG::Ini() {
  if (namefile.IsEmpty() || xpathfile.IsEmpty()) return false;
  bool loaded = Load();
  bool saved = Save();
  return loaded && saved;
}

bool XFILECFG::Load() {
  if (xpathfile.IsEmpty()) return false;
  return Load(xpathfile);
}

bool XFILECFG::Save() {
  if (xpathfile.IsEmpty()) return false;
  return Save(xpathfile);
}

bool XFILECFG::End() { return true; }

bool XFILECFG::AddValue(XFILECFG_VALUETYPE type, const XCHAR* group, const XCHAR* id, void* value) {
  XFILECFGVALUE* binding = new (std::nothrow) XFILECFGVALUE();
  if (!binding) return false;
  binding->SetType(type);
  if (group) binding->GetGroup()->Set(group);
  if (id) binding->GetID()->Set(id);
  binding->SetValue(value);
  if (!values.Add(binding)) {
    delete binding;
    return false;
  }
  return true;
}

bool XFILECFG::DeleteAllValues() {
  if (values.IsEmpty()) return false;
  values.DeleteContents();
  values.DeleteAll();
  return true;
}

bool XFILECFG::IsSaveBlocked(const XPATH& path) const {
  return !unreadablepath.IsEmpty() && !unreadablepath.Compare(path);
}

bool XFILECFG::OpenFile(const XPATH& path) {
  unreadable = false;
  if (!fileini || path.IsEmpty()) return false;
  // A save in place that was cut left the old content in its journal: it goes back first,
  // and a file it cannot be put back into is neither read nor written over.
  if (!Recover(path)) {
    unreadable = true;
    return false;
  }

  // An existing file keeps the character format it has; only a new file is ASCII.
  fileini->DeleteFormat();
  // Reading is enough: a save never writes into this file but puts a new one in its place.
  if (fileini->Open(path, true)) {
    unreadable = fileini->HaveReadFault();
    return fileini->IsOpen();
  }

  // Only a file that does not exist may be created: one that exists but cannot be opened
  // (rights, sharing, too many open files) would be emptied by the creation.
  XFILE* file = fileini->GetPrimaryFile();
  if (!file || file->GetLastFault() != XFILEFAULT_NOTFOUND) {
    unreadable = true;
    return false;
  }
  fileini->DeleteAllSections();
  if (!fileini->Create(path, XFILETXTFORMATCHAR_ASCII, XFILETXTTYPELF_0D0A)) return false;
  return fileini->IsOpen();
}

void XFILECFG::CloseWithoutWriting() {
  // Only the reader's handle is let go here: nothing was written, so nothing can be lost.
  if (fileini && fileini->IsOpen()) (void)fileini->XFILETXT::Close();
}

bool XFILECFG::CloseFile() {
  if (!fileini || !fileini->IsOpen()) return false;
  XFILE* file = fileini->GetPrimaryFile();
  if (!file || fileini->HaveReadFault()) {
    (void)fileini->Close();  // writes nothing after a partial read; the close fails anyway
    return false;
  }

  XPATH target(file->GetPathFile());
  XFILETXTFORMATCHAR format = fileini->GetFormatChar();
  if (format == XFILETXTFORMATCHAR_NONE) format = XFILETXTFORMATCHAR_ASCII;
  CloseWithoutWriting();
  if (!fileini->GetNSections()) return false;  // nothing to write: the file stays as it is

  // The sections are written into a new file that then takes the old one's place whole;
  // a file in a folder that takes no new file is written in place.
  XFACTORY* factory = XFACTORY::GetInstance();
  XFILE* replacer = factory ? factory->CreateFile() : nullptr;
  if (!replacer) return false;
  WRITE write = {fileini, format, replacer, &target, &journalpath};
  bool result = replacer->Replace(target.Get(), WriteSections, &write, !journalpath.IsEmpty());
  factory->DeleteFile(replacer);
  return result;
}

bool XFILECFG::WriteSections(const XPATH& path, void* param) {
  WRITE* write = static_cast<WRITE*>(param);
  if (write->replacer->IsReplacingInPlace()) return WriteInPlace(path, write);
  // The file exists: the new one beside the target, or the target itself when it is written
  // in place. It is opened without truncation (and as a text file, so the old sections are
  // not read back over those being saved): the write takes the room it needs before it
  // writes, and a full disk leaves the old content whole.
  write->fileini->SetFormatChar(write->format);
  if (!write->fileini->XFILETXT::Open(path, false)) return false;
  return write->fileini->Close();
}

bool XFILECFG::WriteInPlace(const XPATH& path, WRITE* write) {
  if (write->journal->IsEmpty()) return false;
  XFACTORY* factory = XFACTORY::GetInstance();
  XFILE* file = factory ? factory->CreateFile() : nullptr;
  if (!file) return false;
  // The old content goes into the journal before a byte of the file changes.
  XBUFFER old(false);
  XBUFFER journal(false);
  bool missing = false;
  bool ok = ReadWhole(file, path, old, &missing) && BuildJournal(*write->target, old, journal) && MakeFolderOf(*write->journal) &&
            file->Replace(write->journal->Get(), WriteBytes, &journal);
  if (ok) {
    write->fileini->SetFormatChar(write->format);
    bool written = write->fileini->XFILETXT::Open(path, false);
    if (!write->fileini->Close()) written = false;
    // A write that failed part way is undone at once; when even that fails, the journal
    // stays for the next start to put the old content back.
    if (!written) {
      if (WriteOver(file, path, old.Get(), old.GetSize())) file->Erase(write->journal->Get());
      ok = false;
    } else if (!file->Erase(write->journal->Get())) {
      ok = false;  // the next start puts the old content back: this save did not happen
    }
  }
  factory->DeleteFile(file);
  return ok;
}

bool XFILECFG::Recover(const XPATH& path) {
  if (journalpath.IsEmpty() || !EntryExists(journalpath)) return true;
  XFACTORY* factory = XFACTORY::GetInstance();
  XFILE* file = factory ? factory->CreateFile() : nullptr;
  if (!file) return false;
  XBUFFER journal(false);
  bool missing = false;
  bool ok = true;
  if (ReadWhole(file, journalpath, journal, &missing)) {
    XPATH target;
    const XBYTE* old = nullptr;
    XDWORD oldsize = 0;
    if (!ParseJournal(journal, target, old, oldsize)) {
      // Never whole: it was swapped in whole, so the file was not touched by its save.
      file->Erase(journalpath.Get());
    } else if (!target.Compare(path)) {
      ok = WriteOver(file, path, old, oldsize) && file->Erase(journalpath.Get());
    }
  } else if (!missing) {
    ok = false;  // a journal that cannot be read may be the only old content there is
  }
  factory->DeleteFile(file);
  return ok;
}

bool XFILECFG::ReadBinding(XFILECFGVALUE* binding) {
  void* variable = binding->GetValue();
  if (!variable) return false;

  XSTRING text;
  if (!fileini->ReadValue(*binding->GetGroup(), *binding->GetID(), text)) return true;  // keeps its default

  switch (binding->GetType()) {
    case XFILECFG_VALUETYPE_INT:
      *static_cast<int*>(variable) = text.ConvertToInt(0, u"%d", true);
      break;
    case XFILECFG_VALUETYPE_MASK:
      text.UnFormat(u"%04X", static_cast<XWORD*>(variable));
      break;
    case XFILECFG_VALUETYPE_FLOAT:
      *static_cast<float*>(variable) = text.ConvertToFloat(0, u"%f", true);
      break;
    case XFILECFG_VALUETYPE_STRING: {
      XSTRING* string = static_cast<XSTRING*>(variable);
      string->Set(text);
      string->DeleteCharacter(u'\t', XSTRINGCONTEXT_ALLSTRING);
      string->DeleteCharacter(u'\n', XSTRINGCONTEXT_ALLSTRING);
      string->DeleteCharacter(u'\r', XSTRINGCONTEXT_ALLSTRING);
      string->DeleteCharacter(u' ', XSTRINGCONTEXT_ATEND);
      break;
    }
    case XFILECFG_VALUETYPE_BOOLEAN:
      *static_cast<bool*>(variable) = text.ConvertToBoolean();
      break;
    default:
      break;
  }
  return true;
}

bool XFILECFG::WriteBinding(XFILECFGVALUE* binding) {
  void* variable = binding->GetValue();
  if (!variable) return false;

  XSTRING text;
  switch (binding->GetType()) {
    case XFILECFG_VALUETYPE_INT:
      text.ConvertFromInt(*static_cast<int*>(variable), u"%d");
      break;
    case XFILECFG_VALUETYPE_MASK:
      text.ConvertFromInt(*static_cast<XWORD*>(variable), u"%04X");
      break;
    case XFILECFG_VALUETYPE_FLOAT:
      text.ConvertFromFloat(*static_cast<float*>(variable), u"%f");
      break;
    case XFILECFG_VALUETYPE_STRING:
      text.Set(*static_cast<XSTRING*>(variable));
      break;
    case XFILECFG_VALUETYPE_BOOLEAN:
      text.Set(*static_cast<bool*>(variable) ? u"yes" : u"no");
      break;
    default:
      return true;  // a kind without a text form writes nothing
  }
  return fileini->WriteValue(*binding->GetGroup(), *binding->GetID(), text);
}

bool XFILECFG::Load(const XPATH& path) {
  if (values.IsEmpty()) return false;
  if (!OpenFile(path)) {
    if (unreadable) unreadablepath.Set(path);
    return false;
  }
  if (unreadable) {
    // What the file holds beyond the error is unknown: the variables stay as they are,
    // and no save may replace the file with them.
    unreadablepath.Set(path);
    CloseFile();
    return false;
  }
  if (IsSaveBlocked(path)) unreadablepath.Empty();

  for (XDWORD c = 0; c < values.GetSize(); c++) {
    XFILECFGVALUE* binding = values.GetUnchecked(c);
    if (!binding || !ReadBinding(binding)) {
      CloseWithoutWriting();
      return false;
    }
  }
  return CloseFile();
}

bool XFILECFG::Save(const XPATH& path) {
  if (values.IsEmpty()) return false;
  if (IsSaveBlocked(path)) return false;
  if (!OpenFile(path)) return false;
  if (unreadable) {
    CloseFile();  // writes nothing
    return false;
  }

  fileini->DeleteAllSections();
  for (XDWORD c = 0; c < values.GetSize(); c++) {
    XFILECFGVALUE* binding = values.GetUnchecked(c);
    // A save that stops here writes nothing: half a set of keys never replaces the file.
    if (!binding || !WriteBinding(binding)) {
      CloseWithoutWriting();
      return false;
    }
  }
  return CloseFile();
}
