// TApplication without a toolkit: the application object, its main form and the start of the loop.
#include "vclapplication.h"

#include "vclform.h"

// Created at start and never deleted: the toolkit's own globals may be gone by the time static
// objects would be destroyed, and forms may outlive main.
TApplication* Application = new TApplication();

TApplication::TApplication() : TComponent(nullptr) { Clean(); }

TApplication::~TApplication() { Clean(); }

bool TApplication::GetIsInitialized() const { return initialized; }

void TApplication::AddForm(TForm* form) {
  if (!mainform) mainform = form;
  form->DoCreate();
}

void TApplication::FormDeleted(TForm* form) {
  if (mainform == form) mainform = nullptr;
}

void TApplication::Run() {
  Initialize();
  if (terminated) return;
  if (mainform && showmainform) mainform->Show();
  RunLoop();
}

void TApplication::Minimize() {
  if (mainform) mainform->SetWindowState(wsMinimized);
}

void TApplication::Restore() {
  if (mainform) mainform->SetWindowState(wsNormal);
}

void TApplication::Clean() {
  mainform = nullptr;
  showmainform = true;
  terminated = false;
  initialized = false;
}
