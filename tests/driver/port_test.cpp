// Opening, setting up and closing the port.
#include <gtest/gtest.h>

#include "ScriptedPort.h"
#include "TavroDriver.h"

TEST(DriverPort, OpenSetsUpTheNamedPort)
{
    ScriptedPort port;
    TTavroDriver driver(port);
    EXPECT_FALSE(driver.IsPortOpen());
    EXPECT_EQ(drOk, driver.OpenPort(3, 9600));
    EXPECT_TRUE(driver.IsPortOpen());
    EXPECT_EQ(std::vector<std::uint8_t>{3}, port.OpenedPorts());
    EXPECT_EQ(std::vector<std::uint32_t>{9600}, port.SetupRates());
}

TEST(DriverPort, SecondOpenLeavesTheFirstPortUsable)
{
    ScriptedPort port;
    TTavroDriver driver(port);
    ASSERT_EQ(drOk, driver.OpenPort(3, 9600));
    const TavroPortHandle first = driver.portHandle;
    EXPECT_EQ(drPortAlreadyOpen, driver.OpenPort(4, 19200));
    EXPECT_EQ(first, driver.portHandle);
    EXPECT_EQ(1u, port.OpenedPorts().size());
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.Feed());
}

TEST(DriverPort, FailedOpenLeavesTheDriverClosed)
{
    ScriptedPort port;
    port.failOpen = true;
    TTavroDriver driver(port);
    EXPECT_EQ(drPortOpenFailed, driver.OpenPort(3, 9600));
    EXPECT_EQ(nullptr, driver.portHandle);
    EXPECT_EQ(drPortNotOpen, driver.Feed());
}

TEST(DriverPort, RefusedSettingsCloseThePortAgain)
{
    ScriptedPort port;
    port.failSetup = true;
    TTavroDriver driver(port);
    EXPECT_EQ(drPortSetupFailed, driver.OpenPort(3, 9600));
    EXPECT_FALSE(driver.IsPortOpen());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(1, port.CloseCount());
}

TEST(DriverPort, CloseResults)
{
    ScriptedPort port;
    TTavroDriver driver(port);
    EXPECT_EQ(drPortNotOpen, driver.ClosePort());
    ASSERT_EQ(drOk, driver.OpenPort(3, 9600));

    port.failClose = true;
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
    TTavroDriver driver(port);
    EXPECT_EQ(drPortNotOpen, driver.SetupPort(9600));
    EXPECT_EQ(drOk, driver.PurgePort());
    EXPECT_EQ(0, port.PurgeCount());
}

TEST(DriverPort, DestructionClosesAnOpenPort)
{
    ScriptedPort port;
    {
        TTavroDriver driver(port);
        ASSERT_EQ(drOk, driver.OpenPort(1, 9600));
    }
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(1, port.CloseCount());
}

TEST(DriverPort, ProtocolLevelGatesByUnsignedComparison)
{
    ScriptedPort port;
    TTavroDriver driver(port);
    EXPECT_EQ(1, driver.GetProtocolLevel());
    EXPECT_TRUE(driver.HasLevel(1));
    EXPECT_FALSE(driver.HasLevel(2));
    driver.SetProtocolLevel(0);
    EXPECT_FALSE(driver.HasLevel(1));
    EXPECT_TRUE(driver.HasLevel(0));
    driver.SetProtocolLevel(2);
    EXPECT_TRUE(driver.HasLevel(2));
}
