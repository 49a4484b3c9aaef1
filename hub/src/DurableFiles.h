#pragma once
// Files that must survive a power cut once the call returns: the journal's
// marker and its files moved aside, the configuration the console
// rewrites. What "on disk" takes is the platform's (DurableFilesWin32.cpp,
// DurableFilesPosix.cpp): on POSIX a rename is durable only once the
// folder holding it is synchronised as well as the file.

#include <string>

namespace TavroHub {

// The file's bytes on disk. false when it cannot be opened or synchronised.
bool SyncFile(const std::string& path);

// The folder's entries (a file made, renamed or removed in it) on disk.
bool SyncFolderOf(const std::string& path);

// Writes `text` beside `path` and moves it over it: a crash in the middle
// leaves the old file whole, never half of the new one. Both the new file
// and the move are on disk when it returns true.
bool ReplaceFileDurably(const std::string& path, const std::string& text);

} // namespace TavroHub
