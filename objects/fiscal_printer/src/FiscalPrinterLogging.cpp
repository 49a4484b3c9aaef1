// The fiscal printer object's own lines in the driver's exchange log: the
// connection calls a support case starts from, and every failure with the
// code and message the client saw.
#include "FiscalPrinterImpl.h"

#include <cwchar>
#include <string>

#include "ErrorMessages.h"

namespace {

std::string Utf8OfWide(const wchar_t* text)
{
    const int length = static_cast<int>(std::wcslen(text));
    if (length == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
    return out;
}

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

void TFiscalPrinterImpl::LogFailure() const noexcept
{
    try {
        // The port layer's reason, when it has one, before the message,
        // which stays the last field.
        const std::string& why = driver.LineFailure();
        driver.LogEvent("failure code=" + std::to_string(lastError) +
                        (why.empty() ? std::string() : " reason=" + QuotedField(why)) +
                        " message=" + QuotedField(Utf8OfWide(Tavro::TavroErrorMessage(lastError))));
    } catch (...) {
        // No memory for the line: the operation's result stands.
    }
}

void TFiscalPrinterImpl::LogCall(const char* method, long portNumber, long baudRate) const noexcept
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
