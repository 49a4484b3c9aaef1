// The fuzzer's bytes are the data part of a status answer, as short, long or
// strange as a register may send it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "StatusAnswer.h"

namespace {

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "status_answer_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the given length, so that any read past it is seen.
    const std::vector<std::uint8_t> answer(data, data + size);
    const Tavro::StatusRecord status = Tavro::ParseStatusAnswer(answer.data(), answer.size());
    if (status.serialNumber.size() > 10 || status.fiscalNumber.size() > 10 ||
        status.firmwareVersion.size() > 5)
        Broken("a text longer than its field");
    if (status.protocolLevel < 0 || status.protocolLevel > 2)
        Broken("a protocol level no firmware has");
    if (status.protocolLevel != 0 && status.firmwareVersion.size() != 5)
        Broken("a protocol level from a version that is not one");
    // An empty answer reads as nothing set, not as stale data.
    const Tavro::StatusRecord none = Tavro::ParseStatusAnswer(nullptr, size);
    if (!none.serialNumber.empty() || none.receiptOpen) Broken("no data read as data");
    return 0;
}
