// Finding a register's network address within a bound, for the TCP lines
// of both platforms: the sockets differ, the name lookup and the reasons
// given to the technician do not.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#endif

#include <cstdint>
#include <string>

#include "TavroPortMap.h"

enum class TavroResolved { Found, NotFound, TimedOut };

// The host's addresses within ms (on Windows after WSAStartup). getaddrinfo
// has no time-out of its own and waits as long as the name server takes (10
// s and more for one that does not answer), so it runs on a thread of its
// own; one that outlives the bound is left to finish on its own and frees
// what it found. With Found, the caller frees `found` with freeaddrinfo.
TavroResolved ResolveTavroAddress(const TavroPortAddress& address, std::uint32_t ms,
                                  addrinfo*& found);

// Why a connection was not made, in English for the technician.
std::string TavroResolveFailure(const TavroPortAddress& address, TavroResolved resolved);
std::string TavroConnectFailure(const TavroPortAddress& address, bool timedOut, bool anyRefused);
