// The small NAME = VALUE files of the POSIX programs (ports.conf, log.conf)
// as the technician's tool changes them. A '#' starts a comment, blanks
// around names and values do not count, a line without '=' is no entry;
// the readers of each file (TavroPosixPort.h, TavroPosixLog.h) take the
// first entry of a name.
#pragma once

#include <string>
#include <vector>

struct TavroConfEntry {
    int line = 0; // 1-based
    std::string name;
    std::string value;
};

// Every entry of the file in order. A missing file has none; false with the
// reason in why (English) when the file exists but cannot be read.
bool ReadTavroConfEntries(const std::string& file, std::vector<TavroConfEntry>& entries,
                          std::string& why);

// Gives name (matched without case) the value: the first entry of the name
// is rewritten and later ones are dropped, or the entry is added at the
// end; with value nullptr every entry of the name is removed. Other lines
// stay as they were. The folder is made when missing, and the file is
// replaced whole (a new file renamed over the old), so a reader never sees
// half of it. changed says whether an entry was there to rewrite or remove.
// false with the reason in why when the file cannot be written, or when
// the name or value holds what the file cannot keep ('#', '=' in a name, a
// control character).
bool SetTavroConfValue(const std::string& file, const std::string& name, const std::string* value,
                       bool& changed, std::string& why);
