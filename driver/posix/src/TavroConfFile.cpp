#include "TavroConfFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "ConfText.h"
#include "UniquePosix.h"

namespace {

using TavroConfText::SameNameIgnoringCase;
using TavroConfText::Trimmed;

// The entry a line holds: false for a comment, a blank line or a line
// without '='.
bool EntryOf(const std::string& line, std::string& name, std::string& value)
{
    const std::string text = Trimmed(line.substr(0, line.find('#')));
    const auto eq = text.find('=');
    if (eq == std::string::npos) return false;
    name = Trimmed(text.substr(0, eq));
    value = Trimmed(text.substr(eq + 1));
    return true;
}

// Blanks around a text, a '#' or a control character would not read back
// as written; nor would a name that is empty or holds '='.
bool Keepable(const std::string& text, bool isName)
{
    if ((isName && text.empty()) || Trimmed(text) != text) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F || c == '#' || (isName && c == '=')) return false;
    return true;
}

std::string SystemReason(const std::string& what, const std::string& path)
{
    const int code = errno;
    return "cannot " + what + " " + path + ": " + std::strerror(code);
}

// Reads the lines of file; a missing one has none.
bool ReadLines(const std::string& file, std::vector<std::string>& lines, std::string& why)
{
    lines.clear();
    std::ifstream in(file);
    if (!in) {
        if (errno == ENOENT) return true;
        why = SystemReason("read", file);
        return false;
    }
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    if (in.bad()) return why = "cannot read " + file, false;
    return true;
}

void MakeFolders(const std::string& folder)
{
    for (std::size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/') ::mkdir(folder.substr(0, i).c_str(), 0755);
}

bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the lines to a new file beside `file` and renames it over it, the
// folder synced after, so the change survives a power cut whole or not at
// all.
bool ReplaceFile(const std::string& file, const std::vector<std::string>& lines, std::string& why)
{
    const auto slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    if (slash != std::string::npos && slash > 0) MakeFolders(folder);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";

    std::string temp = file + ".XXXXXX";
    UniqueFd fd(::mkstemp(&temp[0]));
    if (!fd) return why = SystemReason("write", file), false;
    // A file that existed keeps its mode; a new one is readable by all,
    // as the programs of every user read it.
    struct stat old {};
    const mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    const bool written =
        ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0;
    if (!written || ::rename(temp.c_str(), file.c_str()) != 0) {
        why = SystemReason("write", file);
        ::unlink(temp.c_str());
        return false;
    }
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return true;
}

} // namespace

bool ReadTavroConfEntries(const std::string& file, std::vector<TavroConfEntry>& entries,
                          std::string& why)
{
    entries.clear();
    std::vector<std::string> lines;
    if (!ReadLines(file, lines, why)) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TavroConfEntry entry;
        if (!EntryOf(lines[i], entry.name, entry.value)) continue;
        entry.line = static_cast<int>(i + 1);
        entries.push_back(entry);
    }
    return true;
}

bool SetTavroConfValue(const std::string& file, const std::string& name, const std::string* value,
                       bool& changed, std::string& why)
{
    changed = false;
    if (!Keepable(name, true) || (value && !Keepable(*value, false)))
        return why = "'" + name + " = " + (value ? *value : std::string()) + "' holds what " +
                     file + " cannot keep ('#', a control character)",
               false;
    std::vector<std::string> lines;
    if (!ReadLines(file, lines, why)) return false;
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        std::string entryName, entryValue;
        if (!EntryOf(line, entryName, entryValue) || !SameNameIgnoringCase(entryName, name)) {
            kept.push_back(line);
            continue;
        }
        if (value && !changed) kept.push_back(name + " = " + *value);
        changed = true;
    }
    if (value && !changed) kept.push_back(name + " = " + *value);
    if (!value && !changed) return true;
    return ReplaceFile(file, kept, why);
}
