// Turns the command line into an invocation: the connection settings and the
// commands to run, each with checked argument values. Pure: no I/O, so every
// bad argument is reported before the port is touched.
#pragma once

#include "CommandGrammar.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TavroCli {

struct ArgValue {
    std::string text; // as typed (UTF-8)
    std::int64_t number =
        0;                // numeric kinds; a quantity in units or thousandths; a date as YYYYMMDD
    bool partial = false; // a quantity with decimals, counted in thousandths
};

struct CommandCall {
    const GrammarRow* row = nullptr;
    std::vector<ArgValue> args;     // one per ArgRule given; optional ones may be missing
    std::vector<std::string> flags; // flag names given, e.g. "--header"

    bool HasFlag(const char* name) const;
    const ArgValue* Arg(std::size_t index) const;
};

struct Invocation {
    bool help = false;
    int port = 0;         // a port number, 0 when portName names the line
    std::string portName; // a device path or HOST:PORT, where the platform takes one
    std::uint32_t baud = 9600;
    std::vector<CommandCall> commands;
};

struct ParseResult {
    std::optional<Invocation> invocation;
    std::string error;                   // one line, set when invocation is empty
    const GrammarRow* command = nullptr; // the command whose arguments were wrong
};

ParseResult ParseArguments(const std::vector<std::string>& args);

// Numbers as a technician types them: decimal, or hexadecimal after 0x.
std::optional<std::int64_t> ParseNumber(const std::string& text);

// A quantity: whole units, or up to three decimals after '.' or ','
// counted in thousandths. The register takes 24 bits of it.
struct Quantity {
    std::int64_t count = 0;
    bool partial = false;
};
std::optional<Quantity> ParseQuantity(const std::string& text);

// A date of set-date as the object's Date takes it: DDMMYYYY as given, the
// older six digits DDMMYY as DDMM20YY.
std::string FullDateDigits(const std::string& digits);

// Number of characters of a UTF-8 text (code points).
std::size_t CharacterCount(const std::string& utf8);

// A typed word as error messages show it: in quotes, on one line (control
// characters as '?'), a long one cut after 40 characters with its length
// added, so a pasted page of text still gives a one-line error.
std::string Quoted(const std::string& utf8);

} // namespace TavroCli
