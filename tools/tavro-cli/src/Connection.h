// Where the tool finds its register, and what it says when that fails: the
// platform part of a connection. On Windows a port is a COM port number; on
// a POSIX system it is a number mapped through ports.conf, a device path or
// a network address, so the same scripts run on both with the numbers.
#pragma once

#include <memory>
#include <string>

#include "TavroPort.h"

namespace TavroCli {

struct Invocation;

// The word after --port: fills number (1..255) or name (a device path or
// HOST:PORT, where the platform takes one). The error text (without the
// tool's name) when the word is none of these, else empty.
std::string ParsePortWord(const std::string& word, int& number, std::string& name);

// The help's line on N.
const char* PortWordHelp();

// "COM5", or the device or address as given.
std::string PortName(const Invocation& invocation);

// The port the driver opens the invocation's line through.
std::unique_ptr<ITavroPort> CreatePortOf(const Invocation& invocation);

// What to add when the port did not open because the register hub holds
// it ("COM5 is held by the register hub; use ..."); empty otherwise.
std::string HeldByHubText(const Invocation& invocation);

} // namespace TavroCli
