// The monitor's program entry: WinMain, and the C entry that hands it the command line.
#include <string>

#include "mainform.h"
#include "xstring.h"
#include "xwindowsplatform.h"

/// Creates the main window (whose OnCreate runs the start-up), gives it the command line as
/// its caption when there is one, and runs the message loop until the window closes.
int WinMain(HANDLE, HANDLE, LPSTR commandline, int) {
  try {
    Application->Initialize();
    Application->CreateForm(_MainForm);
    if (commandline && commandline[0]) {
      XSTRING caption;
      caption.ConvertFromUTF8(reinterpret_cast<const XBYTE*>(commandline), static_cast<XDWORD>(std::char_traits<char>::length(commandline)));
      _MainForm->SetCaptionFromCommandLine(caption.Get());
    }
    Application->Run();
  } catch (const Exception& exception) {
    Application->ShowException(exception);
  }
  return 0;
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
