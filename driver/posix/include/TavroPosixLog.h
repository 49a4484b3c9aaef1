// The exchange log on a POSIX system: the same files as on Windows
// (VUDAdaza-YYYYMMDD.log in a folder, the next part once one reaches its
// size), locked between processes, and the switch read from the
// environment or a small file instead of the registry:
//
//     # ~/.config/tavro/log.conf, or /etc/tavro/log.conf for every user
//     Enabled = 1
//     Folder = /var/log/tavro
//     MaxSizeKB = 10240
//
// VUDADAZA_LOG=FOLDER logs one run into FOLDER whatever the files say; the
// user's file, when it exists, decides over the machine's (also to keep
// logging off on a machine that has it on), as the user's registry key
// does on Windows. Without a Folder the files go to
// $XDG_STATE_HOME/tavro/log (else ~/.local/state/tavro/log).
#pragma once

#include <string>
#include <vector>

#include "TavroLogFile.h"

// The user's file, then the machine's.
std::vector<std::string> TavroLogConfFiles();

// The switch as the environment and the first of `files` that exists give
// it.
TavroLogSettings ReadTavroPosixLogSettings(const std::vector<std::string>& files);

// The log file of the POSIX programs: the switch from the environment and
// TavroLogConfFiles(), the lines appended to the shared parts.
ITavroLogFile& TavroPosixLogFile();
