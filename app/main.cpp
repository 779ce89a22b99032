// The monitor's program entry: WinMain, and for the stand-in the C entry that hands it the command line.
#include "commandline.h"
#include "mainform.h"
#include "xstring.h"
#include "xwindowsplatform.h"

#if !defined(_WIN32)
#include <string>
#endif

namespace {

/// Creates the main window (whose OnCreate runs the start-up), gives it `caption` when that is
/// not empty, and runs the message loop until the window closes.
int RunMonitor(const XCHAR* caption) {
  try {
    Application->Initialize();
    Application->CreateForm(_MainForm);
    if (caption && caption[0]) _MainForm->SetCaptionFromCommandLine(caption);
    Application->Run();
  } catch (const Exception& exception) {
    Application->ShowException(exception);
  }
  return 0;
}

}  // namespace

#if defined(_WIN32)

/// Windows hands WinMain its command line in the ANSI code page; the caption is taken from the
/// wide command line instead, after the program's name.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  static_assert(sizeof(WCHAR) == sizeof(XCHAR), "the platform's wide texts are UTF-16");
  return RunMonitor(CommandLineArguments(reinterpret_cast<const XCHAR*>(GetCommandLineW())));
}

#else

/// The stand-in's WinMain: the command line is UTF-8 text.
int WinMain(HANDLE, HANDLE, LPSTR commandline, int) {
  XSTRING caption;
  if (commandline && commandline[0]) {
    caption.ConvertFromUTF8(reinterpret_cast<const XBYTE*>(commandline),
                            static_cast<XDWORD>(std::char_traits<char>::length(commandline)));
  }
  return RunMonitor(caption.Get());
}

/// The command line after the program's name is its arguments joined by blanks, as the
/// platform hands it to WinMain.
int main(int argc, char** argv) {
  std::string commandline;
  for (int index = 1; index < argc; index++) {
    if (index > 1) commandline += ' ';
    commandline += argv[index];
  }
  return WinMain(nullptr, nullptr, commandline.data(), 1);
}

#endif
