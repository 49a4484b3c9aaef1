// The register's own clock and what follows from it: the 24-hour session,
// the fiscal memory filling up, and the control commands that move the
// clock and cut the power.
#include "control_commands.h"
#include "register_fixture.h"
#include "session.h"

namespace tavro_sim {

// Drives the simulated register through time by moving the test's clock or sending control
// commands, then looks at replies, status bits and state. Time counts in seconds, and a session
// runs from its first registration to the Z report. Control commands and sent frames meet in one
// fault set: what a command arms there, a later frame sets off. The later fixtures reuse this base
// for a nearly full fiscal memory and for power cuts.
class ClockRule : public RegisterTest {
protected:
    std::string Control(const std::string& line)
    {
        bool quit = false;
        return RunControlCommand(line, *reg, faults, quit);
    }
    bool Refused(const Reply& r) const
    {
        // Refused as the register refuses after 24 hours: a Z report
        // first, and the status bit says why.
        return r.error == kErrZReportNeeded && (r.status1 & kStatusSessionTooLong);
    }
    FaultSet faults;
};

TEST_F(ClockRule, TheFirstReceiptStartsTheSessionAndItEndsAfter24Hours)
{
    now += 30 * 3600; // a register idle for a day and more has no session
    EXPECT_EQ(reg->StatusBits() & kStatusSessionTooLong, 0);
    Ok(0x12, ItemData(1, 0, 100, 0, "Х"));
    Ok(0x14, PaymentData(3, 100));
    // The limit is exact: at 86,399 seconds the bit is still clear, at 86,400 it is set. Item and
    // payment happen at the same instant, so the count is the same from either.
    now += 24 * 3600 - 1;
    EXPECT_EQ(Ok(0x00).status1 & kStatusSessionTooLong, 0) << "one second left";
    now += 1;
    EXPECT_NE(Ok(0x00).status1 & kStatusSessionTooLong, 0);
}

TEST_F(ClockRule, AfterTheSessionRegistrationsAreRefusedUntilAZReport)
{
    Ok(0x10, Sum(10000)); // cash in starts the session as well
    Ok(0x12, ItemData(1, 0, 500, 0, "Хлеб"));
    now += 25 * 3600; // mid-receipt
    // State and paper are both captured with the receipt open, so a refused command that changed
    // either one would show.
    const std::string before = reg->Describe();
    const std::size_t printed = tape.Lines().size();
    struct {
        const char* what;
        std::uint8_t cmd;
        Bytes data;
    } refused[] = {
        {"item", 0x12, ItemData(1, 0, 300, 0, "Молоко")},
        {"discount", 0x23, {2, 0x0A, 0, 0, 0x80, 0}},
        {"payment", 0x14, PaymentData(3, 500)},
    };
    for (const auto& c : refused) EXPECT_TRUE(Refused(Do(c.cmd, c.data))) << c.what;
    EXPECT_EQ(reg->Describe(), before);
    EXPECT_EQ(tape.Lines().size(), printed) << "nothing refused reaches the paper";

    Ok(0x0F); // cancelling is still possible, and so are queries and reports
    EXPECT_TRUE(Refused(Do(0x10, Sum(100)))) << "cash in";
    EXPECT_TRUE(Refused(Do(0x18, Sum(100)))) << "cash out";
    // Still the 10000 paid in at the start: neither refused cash command moved the sum, and the
    // cancelled receipt added nothing.
    EXPECT_EQ(CashSum(), 10000);
    Ok(0x09, Bytes{0, 0});
    Ok(0x0D, Bytes{0, 0});
    EXPECT_EQ(Ok(0x00).status1 & kStatusSessionTooLong, 0) << "the Z report ends the session";
    Ok(0x12, ItemData(1, 0, 300, 0, "Молоко"));
    Ok(0x14, PaymentData(3, 300));
    EXPECT_EQ(reg->State().lastSalesNumber, 1);
}

TEST_F(ClockRule, SessionLongForcesTheBitAlone)
{
    // Only the reported bit is forced. The session is fresh, so the item and payment below must
    // still go through, unlike after a real 24 hours.
    EXPECT_EQ(Control("set session=long"), "ok");
    Reply r = Ok(0x12, ItemData(1, 0, 100, 0, "Х"));
    EXPECT_NE(r.status1 & kStatusSessionTooLong, 0);
    Ok(0x14, PaymentData(3, 100));
    EXPECT_EQ(reg->State().lastSalesNumber, 1) << "what the register does it still does";
}

TEST_F(ClockRule, SetClockMovesTheRegisterTimeAndItsSession)
{
    Ok(0x12, ItemData(1, 0, 100, 0, "Х"));
    // Offsets are hours and add up from the current clock, which starts at 2026-12-22 12:00. After
    // +23.5 the session is half an hour short of its limit; a further +0.5 makes exactly 24 hours,
    // and the same item is refused.
    EXPECT_EQ(Control("set clock=+23.5"), "ok clock=2026-12-23T11:30:00");
    EXPECT_FALSE(Refused(Do(0x12, ItemData(1, 0, 100, 0, "Х"))));
    EXPECT_EQ(Control("set clock=+0.5"), "ok clock=2026-12-23T12:00:00");
    EXPECT_TRUE(Refused(Do(0x12, ItemData(1, 0, 100, 0, "Х"))));
    EXPECT_EQ(Control("set clock=-1"), "ok clock=2026-12-23T11:00:00");
    EXPECT_EQ(Control("set clock=22.12.2026 09:15:00"), "ok clock=2026-12-22T09:15:00");
    EXPECT_EQ(Control("set clock=2026-12-24T08:00:00"), "ok clock=2026-12-24T08:00:00");
    // Drops every earlier offset and absolute setting, back to the fixture's own time.
    EXPECT_EQ(Control("set clock=now"), "ok clock=2026-12-22T12:00:00");
    // "+nan" and "+1e9" read as numbers to the standard parsers, so parsing alone isn't enough to
    // turn them down; month 13 and hour 25 need range checks. rfind at position 0 tests for a
    // prefix.
    for (const char* bad : {"set clock=", "set clock=+", "set clock=+x", "set clock=+1e9",
                            "set clock=31.13.2026 10:00:00", "set clock=22.12.2026 25:00:00",
                            "set clock=+nan", "set clock=tomorrow"})
        EXPECT_EQ(Control(bad).rfind("error: bad value for clock", 0), 0u) << bad;
    EXPECT_EQ(reg->ClockText(), "2026-12-22T12:00:00") << "a bad value leaves the clock";
}

class FullFiscalMemory : public RegisterTest {
protected:
    static RegisterSettings Room2()
    {
        RegisterSettings s;
        // Room for two Z reports: the test's first one leaves space, the second fills it.
        s.fiscalMemory = 2;
        return s;
    }
    FullFiscalMemory() : RegisterTest(Room2()) {}
};

TEST_F(FullFiscalMemory, TheStatusBitShowsAndTheZReportIsRefused)
{
    Ok(0x0D, Bytes{0, 0});
    EXPECT_EQ(Ok(0x00).status1 & kStatusFiscalMemory, 0);
    Ok(0x12, ItemData(1, 0, 100, 0, "Х"));
    Ok(0x14, PaymentData(3, 100));
    // The reply to the report that takes the last place still has the bit clear; it shows from the
    // next status query on.
    Reply z = Ok(0x0D, Bytes{0, 0});
    EXPECT_EQ(z.status1 & kStatusFiscalMemory, 0) << "the report that found room is done";
    EXPECT_NE(Ok(0x00).status1 & kStatusFiscalMemory, 0) << "the status shows the memory full";
    // Selling goes on, without the bit that would fail it.
    EXPECT_EQ(Ok(0x12, ItemData(1, 0, 200, 0, "Х")).status1, 0);
    EXPECT_EQ(Ok(0x14, PaymentData(3, 200)).status1, 0);
    const std::size_t printed = tape.Lines().size();
    Reply refused = Do(0x0D, Bytes{0, 0});
    EXPECT_EQ(refused.error, kErrFiscalMemoryFull);
    EXPECT_NE(refused.status1 & kStatusFiscalMemory, 0);
    EXPECT_EQ(tape.Lines().size(), printed);
    // Two reports were done, so the next is 3: the refused one used up no number.
    EXPECT_EQ(reg->State().nextZNumber, 3);
    // Only the 200 sold since the second report; the earlier 100 was closed by it.
    EXPECT_EQ(reg->State().day.sales[0], 200) << "the day stays open";
}

class PowerCutTest : public ClockRule {
protected:
    Outcome Send(std::uint8_t cmd, const Bytes& data)
    {
        // Each request gets a new Session, so the count of an armed power cut has to live in the
        // fault set to last from one call to the next.
        Session session(*reg, faults, 500);
        ReceivedFrame f;
        f.valid = true;
        f.seq = ++seq;
        f.cmd = cmd;
        f.data = data;
        return session.OnFrame(f);
    }
    int seq = 0;
};

TEST_F(PowerCutTest, TheNthRequestIsCarriedOutAndNotAnswered)
{
    // Counts only command 0x12: the 0x00 is passed over, the first item makes one, and the second
    // item is cut.
    EXPECT_EQ(Control("powercut 2 cmd=0x12"), "ok armed powercut 2 cmd=0x12");
    EXPECT_FALSE(Send(0x00, {}).powerCut) << "another command does not count";
    EXPECT_FALSE(Send(0x12, ItemData(1, 0, 100, 0, "Х")).powerCut);
    Outcome cut = Send(0x12, ItemData(1, 0, 200, 0, "Х"));
    EXPECT_TRUE(cut.powerCut);
    EXPECT_TRUE(cut.executed);
    EXPECT_TRUE(cut.chunks.empty()) << "not a byte goes out";
    EXPECT_EQ(reg->State().receipt.lines, 2) << "the line was carried out";
    EXPECT_FALSE(Send(0x12, ItemData(1, 0, 100, 0, "Х")).powerCut) << "once only";

    // Refused or undone requests are not the one carried out.
    EXPECT_EQ(Control("powercut"), "ok armed powercut");
    // A silenced request comes first in line. It must not use up the bare powercut, which falls on
    // the following request instead.
    faults.Add([] {
        FaultRule r;
        std::string why;
        ParseFault("silence", r, why);
        return r;
    }());
    EXPECT_FALSE(Send(0x00, {}).powerCut);
    EXPECT_TRUE(Send(0x00, {}).powerCut);
    // A count of zero, a count that is no number, a command above one byte (300 > 255) and two
    // counts are all errors.
    for (const char* bad : {"powercut 0", "powercut x", "powercut cmd=300", "powercut 1 2"})
        EXPECT_EQ(Control(bad).rfind("error:", 0), 0u) << bad;
    Control("powercut");
    Control("clear");
    EXPECT_FALSE(Send(0x00, {}).powerCut) << "clear disarms it";
}

} // namespace tavro_sim
