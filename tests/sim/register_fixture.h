// A register on a fixed clock, with request builders for the tests.
#pragma once

#include <gtest/gtest.h>

#include "device_errors.h"
#include "memory_map.h"
#include "oem866.h"
#include "register.h"

namespace tavro_sim {

// 22.12.2026 12:00:00 local time.
inline std::time_t FixedNow()
{
    // Zeroed first, so the minutes and seconds not set below are 0.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 22;
    t.tm_hour = 12;
    // A negative value lets mktime work out daylight saving itself; a wrong fixed value could
    // shift the hour.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Request data built by concatenation in test tables.
inline Bytes operator+(Bytes a, const Bytes& b)
{
    // The left operand is a copy, so it can be extended and returned, and calls chain: Bytes{0, 0,
    // 6} + Bytes(12, 0) + Bytes{2} gives 16 bytes.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lengths in requests count bytes after this conversion: "Хлеб" is 8 bytes in UTF-8 but 4 here.
inline Bytes Text(const std::string& utf8)
{
    return Utf8ToOem(utf8);
}

// Every test gets its own tape and register. Requests go through Do or Ok, and the helpers below
// build their data or decode what comes back.
class RegisterTest : public ::testing::Test {
protected:
    explicit RegisterTest(RegisterSettings settings = {}) : settings(settings) {}

    void SetUp() override
    {
        tape.KeepLines(true);
        // The clock reads the member now on every call, so a test moves time by changing it.
        reg = std::make_unique<Register>(settings, tape, [this] { return now; });
    }

    // Leaves the error to the caller, for tests that expect a refusal.
    Reply Do(std::uint8_t cmd, const Bytes& data = {}) { return reg->Handle(cmd, data); }

    // Expects the request to succeed.
    Reply Ok(std::uint8_t cmd, const Bytes& data = {})
    {
        Reply r = Do(cmd, data);
        EXPECT_EQ(r.error, 0) << "command 0x" << std::hex << int(cmd);
        return r;
    }

    int Level() const { return reg->State().level; }

    // Item request as the driver lays it out at the register's level.
    Bytes ItemData(std::uint32_t quantity, std::uint8_t decimals, std::int64_t price, int group,
                   const std::string& name, std::uint32_t article = 0, bool sales = true)
    {
        // Three bytes, low first, so quantities stop at 24 bits. The decimals scale them: 1500
        // with 3 decimals is 1.500.
        Bytes d{static_cast<std::uint8_t>(quantity), static_cast<std::uint8_t>(quantity >> 8),
                static_cast<std::uint8_t>(quantity >> 16), decimals};
        // A negative sales price goes as its magnitude with the top bit set, so -100 becomes
        // 0x80000064; a refund price is sent as a plain signed number.
        std::uint32_t p = sales && price < 0 ? (static_cast<std::uint32_t>(-price) | 0x80000000u)
                                             : static_cast<std::uint32_t>(price);
        PutLe32(d, p);
        d.push_back(static_cast<std::uint8_t>(group + 0x80));
        Bytes n = Text(name);
        d.push_back(static_cast<std::uint8_t>(n.size()));
        d.insert(d.end(), n.begin(), n.end());
        // The article number is 4 bytes from level 1 up and 2 below, so the register must exist
        // before this is called.
        if (Level() >= 1) {
            PutLe32(d, article);
        } else {
            PutLe16(d, article);
        }
        return d;
    }

    // The top bit of the kind says that a comment follows, the top bit of the sum that all the
    // rest is paid. PaymentData(3, 0, true) gives 03 00 00 00 80 00; the length byte is there even
    // without a comment.
    static Bytes PaymentData(int kind, std::uint32_t sum, bool all = false,
                             const std::string& comment = "")
    {
        Bytes c = Text(comment);
        Bytes d{static_cast<std::uint8_t>(kind | (c.empty() ? 0 : 0x80))};
        PutLe32(d, sum | (all ? 0x80000000u : 0));
        d.push_back(static_cast<std::uint8_t>(c.size()));
        d.insert(d.end(), c.begin(), c.end());
        return d;
    }

    static Bytes Sum(std::int32_t v)
    {
        Bytes d;
        PutLe32(d, static_cast<std::uint32_t>(v));
        return d;
    }

    static Bytes Counted(std::uint8_t first, const std::string& text)
    {
        Bytes t = Text(text);
        Bytes d{first, static_cast<std::uint8_t>(t.size())};
        d.insert(d.end(), t.begin(), t.end());
        return d;
    }

    // Sends the address low byte first, then the area and the count. It goes through Ok, so a
    // refused read fails the test.
    Bytes Memory(std::uint16_t address, std::uint8_t count)
    {
        Bytes d;
        PutLe16(d, address);
        d.push_back(0x10);
        d.push_back(count);
        Reply r = Ok(0x1C, d);
        return r.data;
    }

    // Sales (or refunds) of the day by tax group, read as the objects read them.
    std::array<std::int32_t, 6> DayRegisters(std::uint16_t address)
    {
        // Six records of 5 bytes; the sum fills the first four, so group 2 starts at offset 10.
        Bytes m = Memory(address, 30);
        std::array<std::int32_t, 6> out{};
        for (int g = 0; g < 6; ++g)
            out[g] = static_cast<std::int32_t>(Le32(m, 5 * static_cast<std::size_t>(g)));
        return out;
    }

    int BcdCounter(std::uint16_t address)
    {
        // Two decimal digits per byte, low byte first: 0x34, 0x12 reads as 1234.
        Bytes m = Memory(address, 2);
        return (m[1] >> 4) * 1000 + (m[1] & 15) * 100 + (m[0] >> 4) * 10 + (m[0] & 15);
    }

    std::int32_t CashSum() { return static_cast<std::int32_t>(Le32(Ok(0x21).data, 0)); }

    bool TapeHas(const std::string& text) const
    {
        // Searches everything printed since the test began, so the text must be one that no
        // earlier step prints.
        for (const auto& line : tape.Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Members are destroyed in reverse order, so reg goes before the tape and the clock value it
    // uses.
    RegisterSettings settings;
    std::time_t now = FixedNow();
    Tape tape;
    std::unique_ptr<Register> reg;
};

} // namespace tavro_sim
