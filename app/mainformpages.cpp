// TMainForm: the page commands: save the selected page as RTF, clear it, stop and restart the display.
#include "diostream.h"
#include "mainform.h"
#include "norvane_cfg.h"
#include "xbuffer.h"
#include "xdir.h"
#include "xfactory.h"
#include "xfile.h"
#include "xmutex.h"
#include "xpath.h"
#include "xpathsmanager.h"
#include "xstring.h"

namespace {

const XCHAR kPageExtension[] = u".rtf";

// Writes a page's lines as RTF into the file at `path`.
bool WritePage(const XPATH& path, void* page) { return static_cast<TRichEdit*>(page)->GetLines()->SaveToFile(path.Get()); }

}  // namespace

void TMainForm::ButtonSaveClick(TObject*) {
  // No line is shown while the page is written.
  bool locked = queue.Lock();
  EnableButtons(false);

  ORIGIN* origin = GetSelectedOrigin();
  XFACTORY* factory = XFACTORY::GetIsInstanced() ? XFACTORY::GetInstance() : nullptr;
  XDIR* dir = (origin && origin->page && cfg && factory) ? factory->CreateDir() : nullptr;
  if (dir) {
    // The save folder under the root path, created with every missing level.
    XPATH path;
    if (XPATHSMANAGER* paths = XPATHSMANAGER::GetInstance())
      paths->GetPathOfSection(XPATHSMANAGERSECTIONTYPE_ROOT, path);
    path.Slash_Add();
    path += *cfg->GetSaveDir();
    path.Slash_Add();
    dir->Make(path);

    XSTRING name;
    GetOriginName(origin, name);
    path += name;
    path += kPageExtension;

    // The page is written beside the file and then takes its place whole: a save that
    // fails half-way (a full disk) leaves the previous file as it was, and a file that
    // cannot be replaced is not written.
    bool done = false;
    if (XFILE* file = factory->CreateFile()) {
      done = file->Replace(path.Get(), WritePage, origin->page, false);
      factory->DeleteFile(file);
    }
    AddStatusLine(u"Save node \"%s\" in [%s] file : %s", name.Get(), kPageExtension, done ? u"Ok." : u"Error!!!");
    factory->DeleteDir(dir);
  }

  EnableButtons(true);
  if (locked) queue.UnLock();
}

void TMainForm::ButtonClearClick(TObject*) {
  ORIGIN* origin = GetSelectedOrigin();
  if (!origin) return;
  if (origin->page) origin->page->Clear();
  pagesbudget.SetLength(origin, 0, false);
  XSTRING name;
  GetOriginName(origin, name);
  AddStatusLine(u"Clear screen from %s.", name.Get());
}

void TMainForm::ButtonStopClick(TObject*) {
  // The streams stay open and the readers keep decoding; only what reaches the queue changes.
  bool running = !queue.IsRunning();
  if (running) {
    // A stopped reader drops one packet per round, so the input buffers still hold what arrived
    // while the display was stopped: it goes before the display runs, and only new lines show.
    for (DIOSTREAM* stream : {udpstream, uartstream}) {
      XBUFFER* input = stream ? stream->GetInXBuffer() : nullptr;
      if (input) input->Delete(true);
    }
  }
  queue.SetRunning(running);
  SetRunButtons(running);
  AddStatusLine(running ? u"Start trace lines." : u"Stop trace lines.");
}
