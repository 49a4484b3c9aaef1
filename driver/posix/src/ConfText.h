#pragma once
// How the POSIX programs' small NAME = VALUE files read a word: blanks
// around it do not count, and names match without case, as the Windows
// registry's value names do.

#include <string>

namespace TavroConfText {

std::string Trimmed(const std::string& s);
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

} // namespace TavroConfText
