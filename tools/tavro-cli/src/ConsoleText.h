// Text crossing the tool's edges. Inside, texts are UTF-8. The command line
// arrives as UTF-16 from the system, the fiscal printer object takes and
// gives UTF-16 strings (its status texts in the register's Windows-1251,
// whatever the system's code pages), and the console shows its output code
// page (866 under a Russian system, also when the output is a pipe).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace TavroCli {

std::vector<std::string> CommandLineArguments(); // without the program name

// Register texts in Windows-1251 (the object's 8-bit texts), both ways.
std::string AnsiToUtf8(const std::string& ansi);
std::string WideToUtf8(const std::wstring& wide);

// Empty when the text has a character Windows-1251 cannot hold.
std::optional<std::string> Utf8ToAnsi(const std::string& utf8);

void WriteOut(const std::string& utf8); // standard output, a line each call
void WriteError(const std::string& utf8);

} // namespace TavroCli
