#include "TavroLogText.h"

#include <algorithm>
#include <vector>

#include "TavroFrame.h"

namespace TavroLogText {

namespace {

struct NamedCommand {
    std::uint8_t code;
    const char* name;
};

constexpr NamedCommand kCommands[] = {
    {0x00, "GetStatus"},
    {0x01, "GetDate"},
    {0x02, "SetDate"},
    {0x03, "GetTime"},
    {0x04, "SetTime"},
    {0x05, "ChangePassword"},
    {0x06, "SetCashier"},
    {0x07, "PrintArtZReport"},
    {0x08, "RefundItem"},
    {0x09, "PrintXReport"},
    {0x0A, "PrintArtXReport"},
    {0x0B, "PrintComment"},
    {0x0C, "ToggleNonFiscal"},
    {0x0D, "PrintZReport"},
    {0x0E, "Feed"},
    {0x0F, "CancelReceipt"},
    {0x10, "CashIn"},
    {0x11, "PrintShortDateReport"},
    {0x12, "SaleItem"},
    {0x14, "Payment"},
    {0x17, "SetReceiptText"},
    {0x18, "CashOut"},
    {0x19, "SetTaxRates"},
    {0x1A, "PrintFullDateReport"},
    {0x1B, "DisplayText"},
    {0x1C, "ReadMemory"},
    {0x1D, "OpenDrawer"},
    {0x1E, "PrintReceiptCopy"},
    {0x1F, "PrintNumberReport"},
    {0x20, "PrintVersion"},
    {0x21, "GetCashSum"},
    {0x23, "Discount"},
    {0x24, "ToggleOnlineMode"},
    {0x25, "ToggleRecSumDisplay"},
    {0x26, "SetBaudRate"},
};

constexpr const char* kResultNames[] = {
    "drOk",
    "drPortAlreadyOpen",
    "drPortNotOpen",
    "drPortOpenFailed",
    "drPortCloseFailed",
    "drPortSetupFailed",
    "drWriteFailed",
    "drBadAnswerStart",
    "drNak",
    "drDeviceBusy",
    "drSequenceMismatch",
    "drCommandMismatch",
    "drChecksumError",
    "drIncompleteAnswer",
    "drNoAnswer",
    "drDeviceError",
    "drStatusFlags",
    "drOutputInUse",
    "drTextTooLong",
    "drBadParameter",
    "drLevelTooLow",
};

// Where the passwords sit in each request that carries one. Every password
// goes out as two bytes (a 16-bit number, or two 4-bit halves).
struct SecretBytes {
    std::uint8_t command;
    std::uint8_t offsets[4];
    std::uint8_t count;
};

constexpr SecretBytes kSecrets[] = {
    {0x05, {0, 1, 3, 4}, 4}, // ChangePassword: old, owner between, new
    {0x06, {0, 1}, 2},       // SetCashier
    {0x07, {0, 1}, 2},       // PrintArtZReport
    {0x09, {0, 1}, 2},       // PrintXReport
    {0x0A, {0, 1}, 2},       // PrintArtXReport
    {0x0D, {0, 1}, 2},       // PrintZReport
    {0x11, {0, 1}, 2},       // PrintShortDateReport
    {0x19, {0, 1}, 2},       // SetTaxRates: the programming password
    {0x1A, {0, 1}, 2},       // PrintFullDateReport
    {0x1F, {0, 1}, 2},       // PrintNumberReport
};

const char kDigits[] = "0123456789ABCDEF";

} // namespace

const char* CommandName(std::uint8_t command)
{
    for (const NamedCommand& entry : kCommands)
        if (entry.code == command) return entry.name;
    return "unknown";
}

const char* ResultName(TavroDriverResult result)
{
    const std::size_t index = static_cast<std::size_t>(result);
    return index < sizeof kResultNames / sizeof kResultNames[0] ? kResultNames[index] : "dr?";
}

std::string Hex(const std::uint8_t* bytes, std::size_t length)
{
    std::string text;
    text.reserve(2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

namespace {

const SecretBytes* SecretsOf(std::uint8_t command)
{
    for (const SecretBytes& secret : kSecrets)
        if (secret.command == command) return &secret;
    return nullptr;
}

bool IsSecretOffset(const SecretBytes& secret, std::size_t offset)
{
    for (std::uint8_t i = 0; i < secret.count; ++i)
        if (secret.offsets[i] == offset) return true;
    return false;
}

} // namespace

std::string MaskedAnswer(std::uint8_t sequence, std::uint8_t command, const std::uint8_t* data,
                         std::size_t length, const std::uint8_t* answer, std::size_t answerLength)
{
    std::string text = Hex(answer, answerLength);
    const SecretBytes* secret = SecretsOf(command);
    if (!secret || !data || length > TTavroDriver::kMaxRequestData) return text;

    // The request as it went out, and which of its bytes tell a password:
    // the password bytes (one or two each, as stuffed) and the checksum.
    std::vector<std::uint8_t> frame(TavroFrame::MaxRequestFrameSize(length));
    frame.resize(TavroFrame::BuildRequest(sequence, command, data, length, frame.data()));
    std::vector<bool> hidden(frame.size(), false);
    std::size_t firstHidden = frame.size();
    std::size_t logical = 0; // 0 the sequence, 1 the command, then data, then the checksum
    for (std::size_t at = 2; at + 2 < frame.size(); ++at, ++logical) {
        const bool stuffed = frame[at] == TavroFrame::DLE;
        const bool isSecret =
            logical == length + 2 || (logical >= 2 && IsSecretOffset(*secret, logical - 2));
        if (isSecret) {
            hidden[at] = true;
            if (stuffed) hidden[at + 1] = true;
            if (at < firstHidden) firstHidden = at;
        }
        if (stuffed) ++at;
    }

    // Wherever the answer repeats the request byte for byte (a line that
    // echoes what is written), also when the echo is cut short by the end of
    // what was read, its hidden bytes are masked. The register's own answer
    // starts as the request does (the same sequence and command) but never
    // goes on with the same bytes, so its status bytes stay readable.
    for (std::size_t start = 0; start + firstHidden < answerLength; ++start) {
        const std::size_t span = std::min(frame.size(), answerLength - start);
        if (!std::equal(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(span),
                        answer + start))
            continue;
        for (std::size_t i = firstHidden; i < span; ++i)
            if (hidden[i]) text.replace(2 * (start + i), 2, "**");
    }
    return text;
}

std::string MaskedRequest(std::uint8_t command, const std::uint8_t* data, std::size_t length)
{
    std::string text = Hex(data, length);
    for (const SecretBytes& secret : kSecrets) {
        if (secret.command != command) continue;
        for (std::uint8_t i = 0; i < secret.count; ++i) {
            const std::size_t offset = secret.offsets[i];
            if (offset < length) text.replace(2 * offset, 2, "**");
        }
    }
    return text;
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            quoted += "\\x";
            quoted += kDigits[byte >> 4];
            quoted += kDigits[byte & 0x0F];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace TavroLogText
