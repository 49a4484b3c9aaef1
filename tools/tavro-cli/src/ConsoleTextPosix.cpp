#include "ConsoleText.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "TavroTextForms.h"

namespace TavroCli {

namespace {

void Write(FILE* stream, const std::string& utf8)
{
    const std::string line = utf8 + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

} // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

std::string AnsiToUtf8(const std::string& ansi)
{
    return Tavro::Utf8OfDriverText(ansi);
}

std::optional<std::string> Utf8ToAnsi(const std::string& utf8)
{
    // The fixed table writes '?' for what 1251 cannot hold (and for bytes
    // that are no UTF-8): one more '?' than the technician typed is a loss.
    std::string ansi = Tavro::DriverTextOfUtf8(utf8);
    if (std::count(ansi.begin(), ansi.end(), '?') != std::count(utf8.begin(), utf8.end(), '?'))
        return std::nullopt;
    return ansi;
}

void WriteOut(const std::string& utf8)
{
    Write(stdout, utf8);
}

void WriteError(const std::string& utf8)
{
    Write(stderr, utf8);
}

bool ErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void WriteErrorRaw(const std::string& ascii)
{
    std::fwrite(ascii.data(), 1, ascii.size(), stderr);
    std::fflush(stderr);
}

} // namespace TavroCli
