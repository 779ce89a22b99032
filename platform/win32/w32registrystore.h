// Only the stand-in registry's store: the folder that keeps the user's hive, its safety checks,
// its lock and the reading and writing of the hive file.
#pragma once

#include <string>

#include "w32registry.h"

namespace w32::registry {

/// The store's folder: $NORVANE_REGISTRY, else $XDG_CONFIG_HOME/norvane/registry, else
/// ~/.config/norvane/registry; empty when none can be named.
std::string StoreFolder();
/// Makes the folder and the folders on its way that are missing, each with mode 0700.
bool MakeFolder(const std::string& folder);
/// ERROR_SUCCESS for a store folder that is the user's alone or does not exist yet.
LSTATUS CheckFolder(const std::string& folder);
/// Reads the store's hive file whole. ERROR_FILE_NOT_FOUND when there is none;
/// ERROR_ACCESS_DENIED, before a byte is read, for a file that is not the user's own or that
/// others may write.
LSTATUS ReadHiveFile(const std::string& folder, std::string* content);
/// Writes the hive file beside the old one, flushed, and swaps it in whole.
bool WriteHiveFile(const std::string& folder, const std::string& content);
/// Takes the store's lock (every change holds it); -1 when it cannot be taken.
int LockStore(const std::string& folder);
void UnlockStore(int lock);

}  // namespace w32::registry
