// Text crossing the tool's edges. Inside, texts are UTF-8. On Windows the
// command line arrives as UTF-16 from the system, and the console shows its
// output code page (866 under a Russian system, also when the output is a
// pipe); on a POSIX system both are UTF-8 bytes as they stand.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace TavroCli {

// Without the program name. Windows reads its own UTF-16 command line and
// ignores main's.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Register texts in Windows-1251 (the driver's 8-bit texts), both ways.
std::string AnsiToUtf8(const std::string& ansi);

// Empty when the text has a character Windows-1251 cannot hold.
std::optional<std::string> Utf8ToAnsi(const std::string& utf8);

void WriteOut(const std::string& utf8); // standard output, a line each call
void WriteError(const std::string& utf8);

// Whether standard error is a terminal (on Windows a console), where a
// line can be rewritten in place.
bool ErrorIsTerminal();
// ASCII text on standard error as it stands, without a line end: for a
// line rewritten with '\r'. Only for a terminal.
void WriteErrorRaw(const std::string& ascii);

} // namespace TavroCli
