// The session's own lines in the driver's exchange log: the connection calls
// a support case starts from, and every failure with the code and message
// the till saw.
#include "RegisterSession.h"

#include <string>

#include "ErrorMessages.h"

namespace Tavro {

namespace {

// A message as one field: quoted, so its spaces do not split the line.
std::string QuotedField(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    }
    return out + "\"";
}

} // namespace

void RegisterSession::LogFailure() const noexcept
{
    try {
        // The port layer's reason, when it has one, before the message,
        // which stays the last field.
        const std::string& why = driver.LineFailure();
        driver.LogEvent("failure code=" + std::to_string(lastError) +
                        (why.empty() ? std::string() : " reason=" + QuotedField(why)) +
                        " message=" + QuotedField(TavroErrorMessageUtf8(lastError)));
    } catch (...) {
        // No memory for the line: the operation's result stands.
    }
}

void RegisterSession::LogCall(const char* method, long portNumber, long baudRate) const noexcept
{
    if (!driver.IsLogOn()) return;
    try {
        std::string text = std::string("call=") + method;
        if (portNumber >= 0) text += " port=" + std::to_string(portNumber);
        if (baudRate >= 0) text += " baud=" + std::to_string(baudRate);
        driver.LogEvent(text);
    } catch (...) {
        // As above.
    }
}

} // namespace Tavro
