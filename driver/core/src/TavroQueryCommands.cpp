// Commands that hand answer data back: status, date, time, memory, cash sum.
#include <cstring>
#include <new>

#include "TavroCommandData.h"
#include "TavroDriver.h"
#include "TavroText.h"

namespace {

enum QueryCommand : std::uint8_t {
    kGetStatus = 0x00,
    kGetDate = 0x01,
    kGetTime = 0x03,
    kReadMemory = 0x1C,
    kGetCashSum = 0x21,
};

constexpr std::uint8_t kMaxMemoryCount = 127;

bool IsMemoryArea(std::uint8_t area)
{
    return (area >= 0x10 && area <= 0x18) || (area >= 0xC0 && area <= 0xC4);
}

// A copy of the answer data for the caller; false when there is no memory
// for it (the caller's container then stays empty).
bool CopyOut(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& output)
{
    try {
        output.assign(data, data + length);
        return true;
    } catch (const std::bad_alloc&) {
        output.clear();
        return false;
    }
}

// An answer with status bits and no error byte is whole: the bits tell the
// register's state (paper out, a day over 24 hours), not that the query
// failed, and its data are as true as any.
bool CarriesData(TavroDriverResult result)
{
    return result == drOk || result == drStatusFlags;
}

} // namespace

TavroDriverResult TTavroDriver::GetStatus(std::vector<std::uint8_t>& output)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    if (!output.empty()) return drOutputInUse;
    // The status answer is wanted even when it carries an error or status
    // bits: the caller reads its state from it.
    const TavroDriverResult result = SendCommand(kGetStatus, nullptr, 0);
    if (result == drOk || result == drStatusFlags) NoteIdentity(answerData, answerLength);
    if (answerLength != 0) CopyOut(answerData, answerLength, output);
    return result;
}

TavroDriverResult TTavroDriver::GetSixDigits(std::uint8_t command, std::string& output)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    if (!output.empty()) return drOutputInUse;
    const TavroDriverResult result = SendCommand(command, nullptr, 0);
    if (!CarriesData(result)) return result;
    // Without three data bytes the digits would come from an earlier answer.
    if (answerLength < 3) return drIncompleteAnswer;
    char digits[7];
    TavroText::BytesToDigits(answerData, digits, 3);
    try {
        output.assign(digits, 6);
    } catch (const std::bad_alloc&) {
        return drBadParameter;
    }
    return result;
}

TavroDriverResult TTavroDriver::GetDate(std::string& output)
{
    return GetSixDigits(kGetDate, output);
}

TavroDriverResult TTavroDriver::GetTime(std::string& output)
{
    return GetSixDigits(kGetTime, output);
}

TavroDriverResult TTavroDriver::ReadMemory(std::uint16_t address, std::uint8_t area,
                                           std::uint8_t count, std::vector<std::uint8_t>& output)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    if (!output.empty()) return drOutputInUse;
    if (!IsMemoryArea(area) || count < 1 || count > kMaxMemoryCount) return drBadParameter;

    TavroCommandData data;
    data.Word(address);
    data.Byte(area);
    data.Byte(count);
    const TavroDriverResult result = SendCommand(kReadMemory, data.Bytes(), data.Length());
    if (!CarriesData(result)) return result;
    if (answerLength != 0 && !CopyOut(answerData, answerLength, output)) return drBadParameter;
    return result;
}

TavroDriverResult TTavroDriver::GetCashSum(std::array<std::uint8_t, 8>& output)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    const TavroDriverResult result = SendCommand(kGetCashSum, nullptr, 0);
    if (!CarriesData(result)) return result;
    output.fill(0);
    std::memcpy(output.data(), answerData, answerLength < 8 ? answerLength : 8);
    return result;
}
