// A driver on a scripted port, opened at 9600 baud.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "ScriptedPort.h"
#include "TavroDriver.h"

using Bytes = std::vector<std::uint8_t>;

// Results print as numbers, not as characters.
inline void PrintTo(TavroDriverResult result, std::ostream* os)
{
    *os << int(result);
}

class DriverOnScriptedPort : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(drOk, driver.OpenPort(3, 9600)); }

    ScriptedPort::Request LastRequest() const
    {
        const auto requests = port.Requests();
        return requests.empty() ? ScriptedPort::Request() : requests.back();
    }

    // Sends unanswered requests until the last one carried `sequence`, so
    // that the next request carries the one after it.
    void WalkSequenceTo(std::uint8_t sequence)
    {
        for (int i = 0; i < 256 && driver.SequenceNumber() != sequence; ++i) driver.Feed();
        ASSERT_EQ(sequence, driver.SequenceNumber());
    }

    ScriptedPort port;
    TTavroDriver driver{port, TavroSystemClock(), TavroSystemLogFile()};
};
