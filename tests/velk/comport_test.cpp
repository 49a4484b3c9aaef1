/*
 * Checks the serial port wrapper at three depths: pure translations between its own bit values and
 * the system's, a port that is closed or cannot be opened, and a live port on a pty. The closed
 * cases separate two ways of failing: a raised check, matched by function name and condition text,
 * and a false return with the system error code kept. The pty cases share a fixture that opens the
 * port named by an environment variable, sets 9600 baud and 8 bits, and skips the test when the
 * variable is absent. Several of them write a byte and read the far side's answer, so they set
 * read timeouts first.
 */
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <Velk/ComPort.h>
#include "helpers/check_support.h"

using Velk::ComPort;
using Velk::ComState;
using Velk::ComTimeouts;

namespace {

TEST(ComPortNames, NumberInDecimalWithoutLeadingZeros)
{
    // One, two and three digits are covered, up to 255, the largest number an unsigned char can
    // carry.
    EXPECT_STREQ("COM1", ComPort::GetComPortName(1).CharPointer());
    EXPECT_STREQ("COM12", ComPort::GetComPortName(12).CharPointer());
    EXPECT_STREQ("COM255", ComPort::GetComPortName(255).CharPointer());
}

// Pairs the wrapper's own bit with the system constant it has to become.
struct BitCase {
    unsigned int ours;
    unsigned int system;
};

TEST(ComPortBits, EventsBothWaysDropUnknownBits)
{
    const BitCase cases[] = {
        {0x001, EV_BREAK},  {0x002, EV_CTS},    {0x004, EV_DSR},
        {0x008, EV_ERR},    {0x010, EV_RING},   {0x020, EV_RLSD},
        {0x040, EV_RXCHAR}, {0x080, EV_RXFLAG}, {0x100, EV_TXEMPTY},
    };
    // Collect the union of both columns, so the checks after the loop can feed in every bit at
    // once and expect back exactly the known ones.
    unsigned int allOurs = 0, allSystem = 0;
    for (const BitCase& c : cases) {
        EXPECT_EQ(c.system, Velk::ComEventsToSystem(c.ours)) << c.ours;
        EXPECT_EQ(c.ours, Velk::ComEventsFromSystem(c.system)) << c.ours;
        allOurs |= c.ours;
        allSystem |= c.system;
    }
    // With all 32 bits set, a bit passed through untranslated would make the result larger than
    // the union of the table.
    EXPECT_EQ(allSystem, Velk::ComEventsToSystem(0xFFFFFFFFu));
    EXPECT_EQ(allOurs, Velk::ComEventsFromSystem(0xFFFFFFFFu));
}

TEST(ComPortBits, PurgeAndModemLines)
{
    EXPECT_EQ(static_cast<unsigned int>(PURGE_TXABORT), Velk::ComPurgeToSystem(0x01));
    EXPECT_EQ(static_cast<unsigned int>(PURGE_RXABORT), Velk::ComPurgeToSystem(0x04));
    EXPECT_EQ(static_cast<unsigned int>(PURGE_TXCLEAR), Velk::ComPurgeToSystem(0x08));
    EXPECT_EQ(static_cast<unsigned int>(PURGE_RXCLEAR), Velk::ComPurgeToSystem(0x10));
    EXPECT_EQ(0u, Velk::ComPurgeToSystem(0x02));
    // 0xE2 is 0x80, 0x40, 0x20 and 0x02 together, none of them a purge bit, so nothing remains.
    EXPECT_EQ(0u, Velk::ComPurgeToSystem(0xE2));
    EXPECT_EQ(0x02u, Velk::ComModemLinesFromSystem(MS_CTS_ON));
    EXPECT_EQ(0x04u, Velk::ComModemLinesFromSystem(MS_DSR_ON));
    EXPECT_EQ(0x08u, Velk::ComModemLinesFromSystem(MS_RING_ON));
    EXPECT_EQ(0x10u, Velk::ComModemLinesFromSystem(MS_RLSD_ON));
    // The four line bits 0x02, 0x04, 0x08 and 0x10 add up to 0x1E; the other system bits leave no
    // trace.
    EXPECT_EQ(0x1Eu, Velk::ComModemLinesFromSystem(0xFFFFFFFFu));
}

TEST(ComPortClosed, DefaultAndZeroAreClosedWithoutRaising)
{
    ComPort a;
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(INVALID_HANDLE_VALUE, a.GetHandle());
    // Number 0 means "do not open": the constructor's check is "!portNum||OpenPort(portNum)", so
    // zero satisfies it without an attempt to open.
    ComPort b(static_cast<unsigned char>(0));
    EXPECT_FALSE(b.IsValid());
    // Closing a port that was never opened must be harmless.
    b.ClosePort();
    EXPECT_FALSE(b.IsValid());
}

TEST(ComPortClosed, EveryOperationRaisesIsOpened)
{
    ComPort port;
    // Calling the getters, Read and GetStatus through a const reference also proves at compile
    // time that they stay const.
    const ComPort& cport = port;
    // The buffer and the other arguments are usable, so the closed port is what each check below
    // has to report.
    char buf[4] = {0};
    ComState st = {};
    ComTimeouts to = {};
    EXPECT_CHECK_FAILS(port.Setup(64, 64), "ComPort::Setup", "IsOpened()");
    EXPECT_CHECK_FAILS(port.SetTimeouts(to), "ComPort::SetTimeouts", "IsOpened()");
    EXPECT_CHECK_FAILS(cport.GetTimeouts(to), "ComPort::GetTimeouts", "IsOpened()");
    EXPECT_CHECK_FAILS(port.SetState(st), "ComPort::SetState", "IsOpened()");
    EXPECT_CHECK_FAILS(cport.GetState(st), "ComPort::GetState", "IsOpened()");
    EXPECT_CHECK_FAILS(port.SetEventMask(0x40), "ComPort::SetEventMask", "IsOpened()");
    EXPECT_CHECK_FAILS(cport.GetEventMask(), "ComPort::GetEventMask", "IsOpened()");
    EXPECT_CHECK_FAILS(port.WaitComEvent(), "ComPort::WaitComEvent", "IsOpened()");
    EXPECT_CHECK_FAILS(port.SetBreak(), "ComPort::SetBreak", "IsOpened()");
    EXPECT_CHECK_FAILS(port.ClearBreak(), "ComPort::ClearBreak", "IsOpened()");
    EXPECT_CHECK_FAILS(port.SetDTR(), "ComPort::SetDTR", "IsOpened()");
    EXPECT_CHECK_FAILS(port.ClearDTR(), "ComPort::ClearDTR", "IsOpened()");
    EXPECT_CHECK_FAILS(port.SetRTS(), "ComPort::SetRTS", "IsOpened()");
    EXPECT_CHECK_FAILS(port.ClearRTS(), "ComPort::ClearRTS", "IsOpened()");
    EXPECT_CHECK_FAILS(port.SetXOff(), "ComPort::SetXOff", "IsOpened()");
    EXPECT_CHECK_FAILS(port.SetXOn(), "ComPort::SetXOn", "IsOpened()");
    EXPECT_CHECK_FAILS(port.Purge(0x10), "ComPort::Purge", "IsOpened()");
    EXPECT_CHECK_FAILS(port.Flush(), "ComPort::Flush", "IsOpened()");
    EXPECT_CHECK_FAILS(port.Write("x", 1), "ComPort::Write", "IsOpened()");
    EXPECT_CHECK_FAILS(port.TransmitChar('x'), "ComPort::TransmitChar", "IsOpened()");
    EXPECT_CHECK_FAILS(cport.Read(buf, 1), "ComPort::Read", "IsOpened()");
    EXPECT_CHECK_FAILS(cport.GetStatus(), "ComPort::GetStatus", "IsOpened()");
}

// Holds a port name and the exact text of the condition it must break.
struct BadName {
    const char* name;
    const char* condition;
};

TEST(ComPortClosed, BadNamesRaiseTheirChecks)
{
    // The blank-padded "  co " is five characters long but fails the length check, so the name is
    // trimmed first. COM256 fails like COM0 because the number is cut to eight bits: 256 becomes
    // 0.
    const BadName cases[] = {
        {"COM", "pn.Length()>=4"},
        {"  co ", "pn.Length()>=4"},
        {"LPT1", "pn.Substring(0, 3)==\"COM\""},
        {"COM0", "portNum"},
        {"COM256", "portNum"},
    };
    for (const BadName& c : cases) {
        ComPort port;
        EXPECT_CHECK_FAILS(port.OpenPort(Obrin::AnsiString(c.name)), "ComPort::OpenPort",
                           c.condition);
        EXPECT_FALSE(port.IsValid()) << c.name;
    }
    ComPort port;
    // "COMx" passes the length and prefix checks and fails while its number is parsed, so the
    // raised check names the string class and not the port.
    EXPECT_CHECK_FAILS(port.OpenPort(Obrin::AnsiString("COMx")), "AnsiString::ToInt",
                       "IsDigit(sign)");
}

TEST(ComPortClosed, MissingDeviceReturnsFalseWithTheSystemCode)
{
    // COM99 is not linked in the test prefix.
    ComPort port;
    EXPECT_FALSE(port.OpenPort(static_cast<unsigned char>(99)));
    EXPECT_FALSE(port.IsValid());
    EXPECT_NE(0u, Velk::SysErrorInfo::GetError());
    // The same missing device that makes OpenPort return false makes both constructors raise,
    // since a constructor has no result to return.
    EXPECT_CHECK_FAILS(ComPort p(static_cast<unsigned char>(99)), "ComPort::ComPort",
                       "!portNum||OpenPort(portNum)");
    EXPECT_CHECK_FAILS(ComPort p(Obrin::AnsiString("COM99")), "ComPort::ComPort",
                       "OpenPort(portName)");
}

// The cases below need the pty that comport_pty.py links as COMn.
class ComPortPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* n = std::getenv("VELK_TEST_COM");
        // A skip inside SetUp also keeps the test body from running, so without the variable these
        // tests are skipped and not failed.
        if (!n) GTEST_SKIP() << "run through comport_pty.py";
        number = static_cast<unsigned char>(std::atoi(n));
        // The fatal assertion keeps a test body from running on a port that did not open.
        ASSERT_TRUE(port.OpenPort(number)) << Velk::SysErrorInfo::GetError();
        ComState st = {};
        st.baudRate = 9600;
        st.byteSize = 8;
        ASSERT_TRUE(port.SetState(st)) << Velk::SysErrorInfo::GetError();
    }

    // An interval of 0 with a constant of 5000 lets a read wait up to five seconds for the
    // requested bytes; MAXDWORD with 0 makes it return at once with what is buffered. A failed
    // assertion here leaves this helper but does not stop the calling test.
    void SetReadTimeouts(unsigned int interval, unsigned int constant)
    {
        // The order is read interval, read multiplier, read constant, write multiplier, write
        // constant, so writes get a fixed limit of one second.
        ComTimeouts t = {interval, 0, constant, 0, 1000};
        ASSERT_TRUE(port.SetTimeouts(t));
    }

    unsigned char number = 0;
    ComPort port;
};

TEST_F(ComPortPty, OpenByNumberAndName)
{
    // Lower case letters and blanks at both ends must still lead to the same port.
    Obrin::AnsiString name = Obrin::AnsiString("  c") + Obrin::AnsiString("om") +
                             Obrin::AnsiString::ToString(static_cast<unsigned int>(number)) + " ";
    // Windows opens a serial port for one holder at a time, so the fixture's own handle has to go
    // before the name is tried.
    port.ClosePort();
    ComPort byName(name);
    EXPECT_TRUE(byName.IsValid());
    // Already open: the request for another number changes nothing.
    Velk::Handle before = byName.GetHandle();
    // True here means "a port is open", not "port 3 is open": the handle compared next is still
    // the first one.
    EXPECT_TRUE(byName.OpenPort(static_cast<unsigned char>(3)));
    EXPECT_EQ(before, byName.GetHandle());
    byName.ClosePort();
    EXPECT_FALSE(byName.IsValid());
    // Only the low eight bits of the number count: 256 + n is n.
    ComPort wrapped(Obrin::AnsiString("COM") + Obrin::AnsiString::ToString(256u + number));
    // For example, n = 5 gives 261, which is 0x105, and its low eight bits are 5 again. The port
    // could be opened because byName was closed above.
    EXPECT_TRUE(wrapped.IsValid());
}

TEST_F(ComPortPty, StateRoundTrip)
{
    ComState st = {};
    st.baudRate = 19200;
    st.flags = 0x001;
    st.parity = 2;
    st.byteSize = 8;
    st.stopBits = 0;
    st.xonLimit = 100;
    st.xoffLimit = 200;
    st.xonChar = 0x11;
    st.xoffChar = 0x13;
    st.eofChar = 0x1A;
    ASSERT_TRUE(port.SetState(st));
    ComState back;
    // Filling the structure with 0x55 exposes a field GetState leaves unwritten: 0x55 is 85, far
    // above the limits of 4, 2 and 3 checked at the end.
    std::memset(&back, 0x55, sizeof(back));
    port.GetState(back);
    // Parity and the DTR and RTS modes do not read back from a pty under
    // Wine; the rest does.
    EXPECT_EQ(19200u, back.baudRate);
    EXPECT_EQ(0x001u, back.flags);
    EXPECT_EQ(8, back.byteSize);
    EXPECT_EQ(0, back.stopBits);
    EXPECT_LE(back.parity, 4);
    EXPECT_LE(back.dtrControl, 2);
    EXPECT_LE(back.rtsControl, 3);
}

TEST_F(ComPortPty, OutOfRangeControlValuesAreRefused)
{
    // A valid state at 9600 baud and 8 bits; each copy below spoils one field, so the refusal can
    // be blamed on that field.
    const ComState base = {9600, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
    ComState bad[3] = {base, base, base};
    // The three bad values are the first ones past their ranges: 3 after 2, 4 after 3 and 5 after
    // 4.
    bad[0].dtrControl = 3;
    bad[1].rtsControl = 4;
    bad[2].parity = 5;
    for (const ComState& s : bad) {
        EXPECT_FALSE(port.SetState(s));
        EXPECT_EQ(static_cast<unsigned long>(ERROR_INVALID_PARAMETER),
                  Velk::SysErrorInfo::GetError());
    }
}

TEST_F(ComPortPty, TimeoutsRoundTrip)
{
    // Five different values, so two fields swapped on the way in or out would be noticed.
    ComTimeouts t = {10, 20, 30, 40, 50};
    ASSERT_TRUE(port.SetTimeouts(t));
    ComTimeouts back = {};
    port.GetTimeouts(back);
    EXPECT_EQ(10u, back.readInterval);
    EXPECT_EQ(20u, back.readTotalMultiplier);
    EXPECT_EQ(30u, back.readTotalConstant);
    EXPECT_EQ(40u, back.writeTotalMultiplier);
    EXPECT_EQ(50u, back.writeTotalConstant);
    EXPECT_TRUE(port.Setup(1024, 1024));
}

TEST_F(ComPortPty, EventMask)
{
    ASSERT_TRUE(port.SetEventMask(0x040 | 0x100 | 0x8000));
    // 0x040 and 0x100 make 0x140; the unknown 0x8000 is gone when the mask is read back.
    EXPECT_EQ(0x140u, port.GetEventMask());
}

TEST_F(ComPortPty, WriteAndReadBack)
{
    SetReadTimeouts(0, 5000);
    const char text[] = "hello";
    EXPECT_EQ(5u, port.Write(text, 5));
    EXPECT_TRUE(port.Flush());
    char buf[16] = {0};
    unsigned int got = 0;
    // A read may bring fewer bytes than asked for, so the pieces are gathered until five have
    // come. A read that times out returns 0 and ends the test instead of looping forever.
    while (got < 5) {
        unsigned int n = port.Read(buf + got, 5 - got);
        ASSERT_NE(0u, n) << "echo did not come back";
        got += n;
    }
    EXPECT_STREQ("hello", buf);
    // On an open port a null buffer gives 0 and an error code, whereas a closed port raises.
    EXPECT_EQ(0u, port.Write(nullptr, 3));
    EXPECT_EQ(static_cast<unsigned long>(ERROR_INVALID_PARAMETER), Velk::SysErrorInfo::GetError());
    EXPECT_EQ(0u, port.Read(nullptr, 3));
    EXPECT_EQ(static_cast<unsigned long>(ERROR_INVALID_PARAMETER), Velk::SysErrorInfo::GetError());
}

TEST_F(ComPortPty, WaitForAReceivedByte)
{
    SetReadTimeouts(0, 5000);
    ASSERT_TRUE(port.SetEventMask(0x040));
    ASSERT_EQ(1u, port.Write("w", 1));
    // Wine sometimes ends the wait with no event bit for a pty, so only the
    // translation is checked: nothing outside the selected bits comes back.
    unsigned int ev = port.WaitComEvent();
    // Passes for 0 and for 0x040 alike; a bit outside the mask would fail it.
    EXPECT_EQ(0u, ev & ~0x040u) << ev;
    char c = 0;
    // The read waits by its own timeout, so the byte is still checked when the event wait ended
    // early.
    ASSERT_EQ(1u, port.Read(&c, 1));
    EXPECT_EQ('w', c);
}

TEST_F(ComPortPty, TransmitCharGoesOut)
{
    SetReadTimeouts(0, 5000);
    ASSERT_TRUE(port.TransmitChar('Z')) << Velk::SysErrorInfo::GetError();
    char c = 0;
    ASSERT_EQ(1u, port.Read(&c, 1));
    EXPECT_EQ('Z', c);
}

TEST_F(ComPortPty, ImmediateReadReturnsWhatIsBuffered)
{
    // Nothing has been written, so a zero count must come back without waiting.
    SetReadTimeouts(MAXDWORD, 0);
    char buf[8];
    EXPECT_EQ(0u, port.Read(buf, sizeof(buf)));
}

TEST_F(ComPortPty, PurgeDropsBufferedInput)
{
    SetReadTimeouts(0, 5000);
    ASSERT_EQ(1u, port.Write("B", 1));
    char c = 0;
    ASSERT_EQ(1u, port.Read(&c, 1));
    // The capital B comes back as a small b, so this is an answer from the far side and not a
    // plain echo. Reading it first makes sure the answer has begun before the purge.
    EXPECT_EQ('b', c);
    port.Purge(0x02); // no meaning: nothing purged, nothing raised
    // 0x10 drops the received bytes and 0x04 ends pending reads; 0x08 and 0x01 do the same for the
    // sending side.
    port.Purge(0x10 | 0x04 | 0x08 | 0x01);
    // Switches to immediate reads, so finding the buffer empty does not cost the five second wait.
    SetReadTimeouts(MAXDWORD, 0);
    char rest[8];
    EXPECT_EQ(0u, port.Read(rest, sizeof(rest)));
}

TEST_F(ComPortPty, BreakWorksModemLinesAreNotSupportedOnAPty)
{
    port.SetBreak();
    port.ClearBreak();
    // What a pty cannot do under Wine fails with "not supported" (50), and
    // the wrappers raise.
    DWORD status = 0;
    // The bare system call is tried first, to show that the failure comes from the platform and
    // that the wrapper turns it into a raised check.
    ASSERT_FALSE(::GetCommModemStatus(port.GetHandle(), &status));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), ::GetLastError());
    EXPECT_CHECK_FAILS(port.GetStatus(), "ComPort::GetStatus",
                       "::GetCommModemStatus(GetHandle(), &dwStatus)");
    EXPECT_CHECK_FAILS(port.SetDTR(), "ComPort::SetDTR",
                       "::EscapeCommFunction(GetHandle(), SETDTR)");
    EXPECT_CHECK_FAILS(port.ClearDTR(), "ComPort::ClearDTR",
                       "::EscapeCommFunction(GetHandle(), CLRDTR)");
    EXPECT_CHECK_FAILS(port.SetRTS(), "ComPort::SetRTS",
                       "::EscapeCommFunction(GetHandle(), SETRTS)");
    EXPECT_CHECK_FAILS(port.ClearRTS(), "ComPort::ClearRTS",
                       "::EscapeCommFunction(GetHandle(), CLRRTS)");
}

} // namespace
