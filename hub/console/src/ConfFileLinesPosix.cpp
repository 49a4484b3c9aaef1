/*
 * Changes one setting by reading the file into lines, editing the first match and writing the
 * joined text back in one replacement. A file that does not exist reads as no lines, so the same
 * path creates it, with MakeFolders run first.
 */
#include "ConfFileLines.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "DurableFiles.h"

namespace TavroHub {

namespace {

std::string Trimmed(const std::string& s)
{
    // The carriage return counts as blank, so names in a file with CRLF line ends still match.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

bool SameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// Every missing folder above `file`, as mkdir -p makes them.
bool MakeFolders(const std::string& file)
{
    // Starting at 1 skips the root slash: "/a/b/x.conf" makes "/a", then "/a/b", and leaves the
    // last part to the file.
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos;
         slash = file.find('/', slash + 1)) {
        const std::string folder = file.substr(0, slash);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

} // namespace

bool SetConfLine(const std::string& file, const std::string& name, const std::string& value,
                 std::string& why)
{
    std::vector<std::string> lines;
    {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    bool set = false;
    for (auto it = lines.begin(); it != lines.end();) {
        // Text after '#' is cut before matching, so a commented-out "#Enabled = 1" is no setting
        // and stays.
        const std::string text = Trimmed(it->substr(0, it->find('#')));
        const auto eq = text.find('=');
        if (set || eq == std::string::npos || !SameNoCase(Trimmed(text.substr(0, eq)), name)) {
            ++it;
            continue;
        }
        set = true;
        if (value.empty()) {
            // erase returns the following line, so the iterator must not advance again here.
            it = lines.erase(it);
        } else {
            *it = name + " = " + value;
            ++it;
        }
    }
    if (!set && !value.empty()) lines.push_back(name + " = " + value);
    std::ostringstream text;
    for (const std::string& line : lines) text << line << "\n";
    if (!MakeFolders(file) || !ReplaceFileDurably(file, text.str()))
        return why = "cannot write " + file, false;
    return true;
}

} // namespace TavroHub
