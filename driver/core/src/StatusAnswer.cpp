#include "StatusAnswer.h"

namespace Tavro {

const char kFirmwareWithoutVersionField[] = "08-01";

namespace {

// Field positions in the answer data.
constexpr std::size_t kStatus0 = 0;
constexpr std::size_t kStatus1 = 1;
constexpr std::size_t kIdentText = 2; // serial number, separator, date
constexpr std::size_t kIdentTextWidth = 19;
constexpr std::size_t kSerialNumberWidth = 10;
constexpr std::size_t kFiscalNumber = 26;
constexpr std::size_t kFiscalNumberWidth = 10;
constexpr std::size_t kFirstCountedText = 36;
constexpr int kCountedTexts = 4;
constexpr std::size_t kVersionWidth = 5;

class AnswerReader {
public:
    AnswerReader(const std::uint8_t* data, std::size_t length)
        : data(data), length(data ? length : 0)
    {}

    std::uint8_t Byte(std::size_t offset) const { return offset < length ? data[offset] : 0; }

    bool HasByte(std::size_t offset) const { return offset < length; }

    // A text field: up to `width` bytes, ending early at a zero byte.
    std::string Text(std::size_t offset, std::size_t width) const
    {
        std::string text;
        for (std::size_t i = 0; i < width; ++i) {
            std::uint8_t c = Byte(offset + i);
            if (c == 0) break;
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

private:
    const std::uint8_t* data;
    std::size_t length;
};

} // namespace

StatusRecord ParseStatusAnswer(const std::uint8_t* data, std::size_t length)
{
    AnswerReader answer(data, length);
    StatusRecord status;

    const std::uint8_t s0 = answer.Byte(kStatus0);
    const std::uint8_t s1 = answer.Byte(kStatus1);
    // Several S0 bits are set by the register when the feature is off.
    status.drawerOpened = (s0 & 0x04) == 0;
    status.turnoverTax = (s0 & 0x10) != 0;
    status.zReportPrinted = (s0 & 0x20) == 0;
    status.receiptOpen = (s0 & 0x40) != 0;
    status.recSumDisplayEnabled = (s0 & 0x80) == 0;
    status.fiscalMode = (s1 & 0x10) != 0;
    status.onlineModeEnabled = (s1 & 0x40) != 0;

    status.serialNumber = answer.Text(kIdentText, kIdentTextWidth).substr(0, kSerialNumberWidth);
    status.fiscalNumber = answer.Text(kFiscalNumber, kFiscalNumberWidth);

    // The counted texts carry nothing we use but lie between the fixed part
    // and the version.
    std::size_t offset = kFirstCountedText;
    for (int i = 0; i < kCountedTexts; ++i) offset += 1u + answer.Byte(offset);

    status.firmwareVersion = answer.HasByte(offset) ? answer.Text(offset, kVersionWidth)
                                                    : std::string(kFirmwareWithoutVersionField);
    status.protocolLevel = ProtocolLevelOfFirmware(status.firmwareVersion);
    return status;
}

int ProtocolLevelOfFirmware(const std::string& firmwareVersion)
{
    // The versions that know the newer commands, in the register's own code
    // page 866: matched on its bytes, the level cannot depend on a code page
    // conversion of the system the till runs on.
    struct VersionLevel {
        const char* version;
        int level;
    };
    static const VersionLevel kLevels[] = {
        {"\x86\x8C-01", 1}, // ЖМ-01
        {"\x86\x8C-02", 1}, // ЖМ-02
        {"\x86\x8A-01", 2}, // ЖК-01
    };
    for (const VersionLevel& row : kLevels)
        if (firmwareVersion == row.version) return row.level;
    return 0;
}

} // namespace Tavro
