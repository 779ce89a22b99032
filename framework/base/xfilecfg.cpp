// XFILECFG: loading bound variables from an INI file and saving them back, aside then in place.
#include "xfilecfg.h"

#include <new>

#include "xfactory.h"
#include "xfile.h"
#include "xfileini.h"
#include "xpathsmanager.h"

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
  WRITE write = {fileini, format};
  bool result = replacer->Replace(target.Get(), WriteSections, &write, true);
  factory->DeleteFile(replacer);
  return result;
}

bool XFILECFG::WriteSections(const XPATH& path, void* param) {
  WRITE* write = static_cast<WRITE*>(param);
  // The file exists: the new one beside the target, or the target itself when it is written
  // in place. It is opened without truncation (and as a text file, so the old sections are
  // not read back over those being saved): the write takes the room it needs before it
  // writes, and a full disk leaves the old content whole.
  write->fileini->SetFormatChar(write->format);
  if (!write->fileini->XFILETXT::Open(path, false)) return false;
  return write->fileini->Close();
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
