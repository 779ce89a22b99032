// Only the stand-in's map of COM port names to the host's serial devices, shared by the port open and the port list.
//
// A COM name ("COM3", or "\\.\COM3" as Windows needs it above COM9; case ignored) stands
// for a host device through a per-user folder of links, in the manner of a compatibility
// layer's device map: a link named COM<n> (or com<n>) pointing at the device, for example
//   ln -s /dev/ttyACM0 ~/.config/norvane/comports/COM0
// The folder is $NORVANE_COMPORTS when set, else $XDG_CONFIG_HOME/norvane/comports, else
// $HOME/.config/norvane/comports. A COM name without a link has the default device:
//   COM1-COM32  -> /dev/ttyS0-/dev/ttyS31   (COM<n> is ttyS<n-1>, as COM1 is a PC's first UART)
//   COM33-COM64 -> /dev/ttyUSB0-/dev/ttyUSB31
//   COM65-COM96 -> /dev/ttyACM0-/dev/ttyACM31
// and COM0 and COM97 upwards have none. A name that starts with "/" is a device path itself.
#pragma once

#include <string>
#include <vector>

#include "w32types.h"

namespace w32 {

/// One COM name and the host device it stands for.
struct COMMPORTNAME {
  int number;            ///< n of COM<n>
  std::u16string name;   ///< "COM<n>"
  std::string device;    ///< the device path (a link's target as written, made absolute)
};

/// The folder of the per-user COM map (it need not exist).
std::string CommMapFolder();
/// n for "COM<n>" or "\\.\COM<n>" (case ignored; digits without a leading zero but for
/// COM0); -1 for any other name.
int CommPortNumber(const WCHAR* name);
/// The default device of COM<n> (see above); false for a number without one.
bool DefaultCommDevice(int number, std::string* device);
/// What opening `name` opens: for a COM name its link in the map or else its default
/// device, for a name that starts with "/" the name itself. False, with ERROR_FILE_NOT_FOUND,
/// for any other name and for a COM name without a device; ERROR_INVALID_NAME for a null
/// name or one that is not valid UTF-16.
bool ResolveCommName(const WCHAR* name, std::string* path);
/// Every COM name whose device is present, in number order: the map's links whose target
/// exists, then (in their places by number) the defaults that no link overrides, whose
/// device node exists and does not name a device a link already lists. A ttyS node whose
/// port has no UART behind it (the kernel reports its type as 0) is not listed.
std::vector<COMMPORTNAME> ListCommPorts();

}  // namespace w32
