// Opening, setting up and closing the port.
#include <gtest/gtest.h>

#include "ScriptedPort.h"
#include "TavroDriver.h"

// Drives a TTavroDriver over a scripted port and checks both the result code of a call and what
// the port recorded of it. The port is declared before the driver and outlives it, so its state
// can still be read after a failed open or after the driver is gone. Faults are switched on
// through flags on the port, and replies are queued before the request that will take them. The
// answer view at the end works from a mark: requests and answers count from the last MarkAnswers
// call.
TEST(DriverPort, OpenSetsUpTheNamedPort)
{
    ScriptedPort port;
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
    EXPECT_FALSE(driver.IsPortOpen());
    EXPECT_EQ(drOk, driver.OpenPort(3, 9600));
    EXPECT_TRUE(driver.IsPortOpen());
    EXPECT_EQ(std::vector<std::uint8_t>{3}, port.OpenedPorts());
    EXPECT_EQ(std::vector<std::uint32_t>{9600}, port.SetupRates());
}

TEST(DriverPort, WithoutAPortNothingOpensAndNothingIsSent)
{
    TTavroDriver driver(std::unique_ptr<ITavroPort>(), TavroSystemClock(), TavroSystemLogFile());
    EXPECT_EQ(drPortOpenFailed, driver.OpenPort(3, 9600));
    EXPECT_FALSE(driver.IsPortOpen());
    EXPECT_EQ(drPortNotOpen, driver.Feed());
    // A refused feed must not use up a sequence number, so a driver that has sent nothing still
    // stands at 14.
    EXPECT_EQ(14, driver.SequenceNumber());
}

TEST(DriverPort, SecondOpenLeavesTheFirstPortUsable)
{
    ScriptedPort port;
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
    ASSERT_EQ(drOk, driver.OpenPort(3, 9600));
    // Port and speed both differ from the first open, so the refusal depends on the driver being
    // open and not on asking for the same port twice.
    EXPECT_EQ(drPortAlreadyOpen, driver.OpenPort(4, 19200));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(0, port.CloseCount());
    EXPECT_EQ(1u, port.OpenedPorts().size());
    // The reply has to be queued before Feed asks for it; the drOk then shows that the first
    // connection still carries an exchange.
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.Feed());
}

TEST(DriverPort, FailedOpenLeavesTheDriverClosed)
{
    ScriptedPort port;
    port.failOpen = true;
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
    EXPECT_EQ(drPortOpenFailed, driver.OpenPort(3, 9600));
    EXPECT_FALSE(driver.IsPortOpen());
    EXPECT_EQ(drPortNotOpen, driver.Feed());
}

TEST(DriverPort, RefusedSettingsCloseThePortAgain)
{
    ScriptedPort port;
    port.failSetup = true;
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
    EXPECT_EQ(drPortSetupFailed, driver.OpenPort(3, 9600));
    EXPECT_FALSE(driver.IsPortOpen());
    EXPECT_FALSE(port.IsOpen());
    // Here the open itself succeeded and only the setup failed, so the driver has a port to give
    // back: exactly one close, and no half-open port left behind.
    EXPECT_EQ(1, port.CloseCount());
}

TEST(DriverPort, CloseResults)
{
    ScriptedPort port;
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
    EXPECT_EQ(drPortNotOpen, driver.ClosePort());
    ASSERT_EQ(drOk, driver.OpenPort(3, 9600));

    port.failClose = true;
    // A failed close leaves the driver open, so the caller can try again; the second try below
    // succeeds once the port lets it.
    EXPECT_EQ(drPortCloseFailed, driver.ClosePort());
    EXPECT_TRUE(driver.IsPortOpen()); // the handle is kept

    port.failClose = false;
    EXPECT_EQ(drOk, driver.ClosePort());
    EXPECT_FALSE(driver.IsPortOpen());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(drPortNotOpen, driver.ClosePort());
}

TEST(DriverPort, ClosedDriverRefusesSetupButNotPurge)
{
    ScriptedPort port;
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
    EXPECT_EQ(drPortNotOpen, driver.SetupPort(9600));
    // Purging a closed driver counts as done, but the call must not reach the port, hence the
    // purge count of 0.
    EXPECT_EQ(drOk, driver.PurgePort());
    EXPECT_EQ(0, port.PurgeCount());
}

TEST(DriverPort, DestructionClosesAnOpenPort)
{
    ScriptedPort port;
    {
        // The inner block ends the driver's life while the port lives on to be asked.
        TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
        ASSERT_EQ(drOk, driver.OpenPort(1, 9600));
    }
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(1, port.CloseCount());
}

TEST(DriverPort, ProtocolLevelGatesByUnsignedComparison)
{
    ScriptedPort port;
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
    EXPECT_EQ(1, driver.GetProtocolLevel());
    EXPECT_TRUE(driver.HasLevel(1));
    EXPECT_FALSE(driver.HasLevel(2));
    // HasLevel(n) holds when the level is at least n. At level 0 only 0 passes, at level 1 both 0
    // and 1 would, and at level 2 a request for 2 does too.
    driver.SetProtocolLevel(0);
    EXPECT_FALSE(driver.HasLevel(1));
    EXPECT_TRUE(driver.HasLevel(0));
    driver.SetProtocolLevel(2);
    EXPECT_TRUE(driver.HasLevel(2));
}

// The read-only view of the answers since a mark: the status bytes of every
// answer taken, behind SYN and stuffing, and none for an answer cut short or
// a port that sent nothing.
TEST(DriverAnswers, SinceTheMarkInOrder)
{
    ScriptedPort port;
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
    driver.MarkAnswers();
    EXPECT_EQ(drPortNotOpen, driver.Feed());
    // A feed refused for want of an open port sent nothing, so it does not count as a request
    // since the mark.
    EXPECT_FALSE(driver.RequestedSinceMark());

    ASSERT_EQ(drOk, driver.OpenPort(3, 9600));
    ScriptedPort::ScriptedAnswer busy;
    busy.beforeLead = {ScriptedPort::SYN, ScriptedPort::SYN};
    busy.afterLead = {ScriptedPort::SYN};
    // The status byte equals the lead byte of the protocol, so it travels twice; the recorded
    // error code must be a single 0x10.
    busy.status2 = 0x10; // doubled on the line
    port.QueueReply(ScriptedPort::AnswerWith(busy));
    ScriptedPort::ScriptedAnswer cut;
    cut.cutTo = 6;
    port.QueueReply(ScriptedPort::AnswerWith(cut));
    port.QueueReply(ScriptedPort::Answer({}, 0x02));
    EXPECT_EQ(drDeviceError, driver.Feed());
    EXPECT_EQ(drIncompleteAnswer, driver.OpenDrawer());
    EXPECT_EQ(drStatusFlags, driver.Feed());

    EXPECT_TRUE(driver.RequestedSinceMark());
    // Three requests went out, but the answer cut to 6 bytes leaves no entry, so index 1 is the
    // answer to the third request and not to the second.
    ASSERT_EQ(2u, driver.AnswerCountSinceMark());
    const TavroAnswerStatus first = driver.AnswerSinceMark(0);
    EXPECT_EQ(0x10, first.errorCode);
    EXPECT_EQ(0, first.statusFlags);
    const TavroAnswerStatus last = driver.LastAnswer();
    // Both recorded answers belong to feeds; the drawer request between them left no trace here.
    EXPECT_EQ(first.command, last.command);
    EXPECT_EQ(0x02, last.statusFlags);
    EXPECT_EQ(0x02, driver.AnswerSinceMark(1).statusFlags);

    driver.MarkAnswers();
    EXPECT_FALSE(driver.RequestedSinceMark());
    EXPECT_EQ(0u, driver.AnswerCountSinceMark());
}
