// The fuzzer's bytes are the byte containers the companions receive: of any
// length, shorter than their layout or longer, or missing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CompanionValues.h"

using namespace CompanionValues;

namespace {

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "companion_values_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    // First byte: how many numbers or rates the reader asks for; the rest is
    // the container (or, with bit 7, no container at all).
    const unsigned count = data[0] & 0x0F;
    const bool missing = data[0] & 0x80;
    UniqueBstr value;
    if (!missing) value = UniqueBstr::FromBytes(data + 1, static_cast<UINT>(size - 1));

    std::int32_t numbers[16];
    std::memset(numbers, 0x5A, sizeof numbers);
    const bool read = ReadInt32Value(value.get(), numbers, count);
    if (read != (!missing && size - 1 >= 4 * count)) Broken("a container taken or refused wrongly");
    if (!read)
        for (const std::int32_t n : numbers)
            if (n != 0x5A5A5A5A) Broken("a refused container wrote numbers");

    if (count <= kTaxGroups) {
        std::uint8_t rates[2 * kTaxGroups];
        CopyRateTable(value.get(), count, rates);
        for (unsigned i = 0; i < 2 * count; ++i) {
            const std::uint8_t want = (!missing && i < size - 1) ? data[1 + i] : 0;
            if (rates[i] != want) Broken("rate table byte copied wrongly");
        }
    }

    // What is written reads back the same.
    if (read && count <= 2 * kTaxGroups) {
        const UniqueBstr again = Int32Value(numbers, count);
        std::int32_t back[2 * kTaxGroups];
        if (!ReadInt32Value(again.get(), back, count) || std::memcmp(back, numbers, 4 * count) != 0)
            Broken("numbers do not read back");
        const UniqueBstr table = RateTable(numbers, count);
        if (::SysStringByteLen(table.get()) != 2 * (count < kTaxGroups ? count : kTaxGroups))
            Broken("rate table of the wrong size");
    }
    return 0;
}
