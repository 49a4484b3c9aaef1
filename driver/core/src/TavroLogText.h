// The texts of exchange log lines that are functions of bytes alone (no
// platform calls, so they build natively too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "TavroDriver.h"

namespace TavroLogText {

// The driver's name of a command code ("SaleItem"); "unknown" for a code
// no operation sends.
const char* CommandName(std::uint8_t command);

// The enumerator name of a driver result ("drNoAnswer"); "dr?" outside it.
const char* ResultName(TavroDriverResult result);

// Two upper-case hex digits a byte, no separators; empty for no bytes.
std::string Hex(const std::uint8_t* bytes, std::size_t length);

// The data part of a request in hex with every password byte written as
// "**": the cashier password of SetCashier, both passwords of
// ChangePassword, the report password of the reports and the programming
// password of SetTaxRates. Other bytes as Hex.
std::string MaskedRequest(std::uint8_t command, const std::uint8_t* data, std::size_t length);

// The answer bytes of an exchange in hex, with the password bytes and the
// checksum of the request masked as "**" wherever the answer carries an
// echo of the request (a line or converter that sends back what it is
// written): an echo would otherwise put the password in the log after all.
// The request is given as MaskedRequest takes it, with its sequence byte.
std::string MaskedAnswer(std::uint8_t sequence, std::uint8_t command, const std::uint8_t* data,
                         std::size_t length, const std::uint8_t* answer, std::size_t answerLength);

// A text as one field of a line: in double quotes, with '"' and '\' escaped
// and control characters as \xHH, so a line stays one line.
std::string Quoted(const std::string& text);

} // namespace TavroLogText
