/*
 * Drives a serial port through the Win32 communication calls, with the library's own flag values
 * on the outside and the system's on the inside. A port is opened by number, or by a name that is
 * reduced to a number, and each operation on the device first checks that it is open. Changes of
 * settings and transfers report a refusal as false or a zero count, while queries and line
 * controls fail a check. Reads, writes and event waits can block the caller, because the handle is
 * opened without overlapped mode.
 */
#include <windows.h>
#include <Velk/ComPort.h>
#include "OsCheck.h"

namespace Velk {

namespace {

// One row of a translation table: the library's bit and the system bit that means the same.
struct BitPair {
    unsigned int ours;
    unsigned int system;
};

// Used in both directions: to set the event mask, and to read back the mask or the events that
// occurred.
const BitPair eventBits[] = {
    {ceBreak, EV_BREAK},   {ceCts, EV_CTS},       {ceDsr, EV_DSR},
    {ceErr, EV_ERR},       {ceRing, EV_RING},     {ceRlsd, EV_RLSD},
    {ceRxChar, EV_RXCHAR}, {ceRxFlag, EV_RXFLAG}, {ceTxEmpty, EV_TXEMPTY},
};

const BitPair purgeBits[] = {
    {cpTxAbort, PURGE_TXABORT},
    {cpRxAbort, PURGE_RXABORT},
    {cpTxClear, PURGE_TXCLEAR},
    {cpRxClear, PURGE_RXCLEAR},
};

const BitPair modemBits[] = {
    {cmCtsOn, MS_CTS_ON},
    {cmDsrOn, MS_DSR_ON},
    {cmRingOn, MS_RING_ON},
    {cmRlsdOn, MS_RLSD_ON},
};

// N is deduced from the table, so a new row needs no count changed elsewhere. Bits of the argument
// that no row names are dropped: cpTxAbort | cpRxClear becomes PURGE_TXABORT | PURGE_RXCLEAR, and
// a stray extra bit adds nothing.
template <size_t N>
unsigned int ToSystem(const BitPair (&table)[N], unsigned int ours)
{
    unsigned int result = 0;
    for (const BitPair& b : table)
        if (ours & b.ours) result |= b.system;
    return result;
}

// The reverse lookup. System bits without a row, such as events the library does not offer, vanish
// from the result.
template <size_t N>
unsigned int FromSystem(const BitPair (&table)[N], unsigned int system)
{
    unsigned int result = 0;
    for (const BitPair& b : table)
        if (system & b.system) result |= b.ours;
    return result;
}

HANDLE H(const ComPort& port)
{
    return reinterpret_cast<HANDLE>(port.GetHandle());
}

// Called first in each device operation, so that a closed port is reported under the caller's name
// and not as a system error on an invalid handle.
void CheckOpened(const ComPort& port, const char* function)
{
    VELK_CHECK(function, "IsOpened()", port.IsValid());
}

} // namespace

unsigned int ComEventsToSystem(unsigned int events)
{
    return ToSystem(eventBits, events);
}
unsigned int ComEventsFromSystem(unsigned int systemEvents)
{
    return FromSystem(eventBits, systemEvents);
}
unsigned int ComPurgeToSystem(unsigned int flags)
{
    return ToSystem(purgeBits, flags);
}
unsigned int ComModemLinesFromSystem(unsigned int systemStatus)
{
    return FromSystem(modemBits, systemStatus);
}

// The base gets INVALID_HANDLE_VALUE as its invalid value because CreateFileA reports failure with
// it; zero would not match a failed open.
ComPort::ComPort() : SystemObject(reinterpret_cast<Handle>(INVALID_HANDLE_VALUE)) {}

ComPort::ComPort(unsigned char portNum)
    : SystemObject(reinterpret_cast<Handle>(INVALID_HANDLE_VALUE))
{
    // Port 0 means no port: the left side is then true, OpenPort is not called and the object
    // starts closed. Any other number must open, or the check fails.
    VELK_CHECK("ComPort::ComPort", "!portNum||OpenPort(portNum)", !portNum || OpenPort(portNum));
}

ComPort::ComPort(const Obrin::AnsiString& portName)
    : SystemObject(reinterpret_cast<Handle>(INVALID_HANDLE_VALUE))
{
    VELK_CHECK("ComPort::ComPort", "OpenPort(portName)", OpenPort(portName));
}

ComPort::~ComPort()
{
    try {
        ClosePort();
    } catch (...) {
        // A refused close cannot reach anyone from a destructor.
    }
}

// Compares with the same constant that the constructors and a failed open store.
bool ComPort::IsValid() const
{
    return GetHandle() != reinterpret_cast<Handle>(INVALID_HANDLE_VALUE);
}

Obrin::AnsiString ComPort::GetComPortName(unsigned char portNum)
{
    return Obrin::AnsiString("COM") +
           Obrin::AnsiString::ToString(static_cast<unsigned int>(portNum), 10, 0);
}

bool ComPort::OpenPort(unsigned char portNum)
{
    // A port that is already open is kept whatever number is passed: with COM3 open, OpenPort(5)
    // returns true and stays on COM3. Call ClosePort first to switch.
    if (IsValid()) return true;
    // Through the device namespace: without it the system finds only COM1
    // to COM9, and a file of that name could stand in for the device.
    Obrin::AnsiString name = Obrin::AnsiString("\\\\.\\") + GetComPortName(portNum);
    // Share mode 0 gives this handle exclusive use of the port, and the zero flags make later
    // transfers synchronous.
    HANDLE h = ::CreateFileA(name.CharPointer(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    // SetHandle does not close what it replaces; nothing is lost here, since the test above let
    // only a closed port through. A failed open stores the invalid value, which the return line
    // turns into false.
    SetHandle(reinterpret_cast<Handle>(h));
    return IsValid();
}

// Reduces the name to a number and hands over to the numeric form, so " com7 " is trimmed and
// raised to "COM7" and opens port 7. A malformed name fails a check, while a port the system will
// not open returns false.
bool ComPort::OpenPort(const Obrin::AnsiString& portName)
{
    Obrin::AnsiString pn(portName);
    pn.Trim();
    pn.ToUpper();
    // Three letters and at least one digit; this also guarantees that the two Substring calls
    // below have text to work on.
    VELK_CHECK("ComPort::OpenPort", "pn.Length()>=4", pn.Length() >= 4);
    VELK_CHECK("ComPort::OpenPort", "pn.Substring(0, 3)==\"COM\"", pn.Substring(0, 3) == "COM");
    unsigned char portNum = static_cast<unsigned char>(pn.Substring(3, 0).ToInt() & 0xFF);
    // Zero is refused because it stands for no port in the numeric constructor.
    VELK_CHECK("ComPort::OpenPort", "portNum", portNum);
    return OpenPort(portNum);
}

void ComPort::ClosePort()
{
    CloseHandle();
}

bool ComPort::Setup(unsigned int inQueue, unsigned int outQueue)
{
    CheckOpened(*this, "ComPort::Setup");
    return ::SetupComm(H(*this), inQueue, outQueue) != FALSE;
}

// The totals are in milliseconds and grow with the request: a multiplier of 2 and a constant of
// 100 give a read of 50 bytes 2 * 50 + 100 = 200 ms. They decide how long Read and Write may
// block.
bool ComPort::SetTimeouts(const ComTimeouts& t)
{
    CheckOpened(*this, "ComPort::SetTimeouts");
    COMMTIMEOUTS cto;
    cto.ReadIntervalTimeout = t.readInterval;
    cto.ReadTotalTimeoutMultiplier = t.readTotalMultiplier;
    cto.ReadTotalTimeoutConstant = t.readTotalConstant;
    cto.WriteTotalTimeoutMultiplier = t.writeTotalMultiplier;
    cto.WriteTotalTimeoutConstant = t.writeTotalConstant;
    return ::SetCommTimeouts(H(*this), &cto) != FALSE;
}

void ComPort::GetTimeouts(ComTimeouts& t) const
{
    CheckOpened(*this, "ComPort::GetTimeouts");
    COMMTIMEOUTS cto;
    // The text is what callers see in the error, so it keeps its wording even though the call
    // itself goes through H. On failure t has not been touched yet.
    VELK_CHECK("ComPort::GetTimeouts", "::GetCommTimeouts(GetHandle(), &cto)",
               ::GetCommTimeouts(H(*this), &cto));
    t.readInterval = cto.ReadIntervalTimeout;
    t.readTotalMultiplier = cto.ReadTotalTimeoutMultiplier;
    t.readTotalConstant = cto.ReadTotalTimeoutConstant;
    t.writeTotalMultiplier = cto.WriteTotalTimeoutMultiplier;
    t.writeTotalConstant = cto.WriteTotalTimeoutConstant;
}

// Builds the whole block from s and takes nothing from the port's present settings. To change one
// setting, fill s with GetState, alter it and pass it back.
bool ComPort::SetState(const ComState& s)
{
    CheckOpened(*this, "ComPort::SetState");
    DCB dcb;
    ZeroMemory(&dcb, sizeof(dcb));
    // The system reads the size to recognise the structure, so it must be set before the call.
    dcb.DCBlength = sizeof(dcb);
    // Windows supports binary mode only, so this is not offered as a flag.
    dcb.fBinary = TRUE;
    dcb.BaudRate = s.baudRate;
    // The target fields are one bit wide. Assigning the masked value itself would lose any flag
    // above the lowest bit, hence the reduction to 1 or 0.
    dcb.fOutxCtsFlow = (s.flags & csfOutxCtsFlow) ? 1 : 0;
    dcb.fOutxDsrFlow = (s.flags & csfOutxDsrFlow) ? 1 : 0;
    dcb.fDsrSensitivity = (s.flags & csfDsrSensitivity) ? 1 : 0;
    dcb.fTXContinueOnXoff = (s.flags & csfTXContinueOnXoff) ? 1 : 0;
    dcb.fOutX = (s.flags & csfOutX) ? 1 : 0;
    dcb.fInX = (s.flags & csfInX) ? 1 : 0;
    dcb.fErrorChar = (s.flags & csfErrorChar) ? 1 : 0;
    dcb.fNull = (s.flags & csfNull) ? 1 : 0;
    dcb.fAbortOnError = (s.flags & csfAbortOnError) ? 1 : 0;
    dcb.fParity = (s.flags & csfParity) ? 1 : 0;
    // The value tables are the identity on their ranges. Values outside them
    // would be cut to the width of the bit fields and mean something else,
    // so they are refused like any setting the system refuses.
    if (s.dtrControl > DTR_CONTROL_HANDSHAKE || s.rtsControl > RTS_CONTROL_TOGGLE ||
        s.parity > SPACEPARITY) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        // Nothing has been sent to the port at this point, so its old settings stay in force.
        return false;
    }
    // The field has two bits, so without the range test above a value of 5 would be stored as 1
    // and quietly enable DTR.
    dcb.fDtrControl = s.dtrControl;
    dcb.fRtsControl = s.rtsControl;
    dcb.Parity = s.parity;
    dcb.XonLim = s.xonLimit;
    dcb.XoffLim = s.xoffLimit;
    dcb.ByteSize = s.byteSize;
    dcb.StopBits = s.stopBits;
    dcb.XonChar = s.xonChar;
    dcb.XoffChar = s.xoffChar;
    dcb.ErrorChar = s.errorChar;
    dcb.EofChar = s.eofChar;
    dcb.EvtChar = s.evtChar;
    return ::SetCommState(H(*this), &dcb) != FALSE;
}

// The inverse of SetState, so that a state read here can be passed back. A failed query fails the
// check before s is written.
void ComPort::GetState(ComState& s) const
{
    CheckOpened(*this, "ComPort::GetState");
    DCB dcb;
    ZeroMemory(&dcb, sizeof(dcb));
    dcb.DCBlength = sizeof(dcb);
    VELK_CHECK("ComPort::GetState", "::GetCommState(GetHandle(), &dcb)",
               ::GetCommState(H(*this), &dcb));
    s.baudRate = dcb.BaudRate;
    // Collected in a local and then assigned, so flags left in s from an earlier use do not
    // survive.
    unsigned int flags = 0;
    if (dcb.fOutxCtsFlow) flags |= csfOutxCtsFlow;
    if (dcb.fOutxDsrFlow) flags |= csfOutxDsrFlow;
    if (dcb.fDsrSensitivity) flags |= csfDsrSensitivity;
    if (dcb.fTXContinueOnXoff) flags |= csfTXContinueOnXoff;
    if (dcb.fOutX) flags |= csfOutX;
    if (dcb.fInX) flags |= csfInX;
    if (dcb.fErrorChar) flags |= csfErrorChar;
    if (dcb.fNull) flags |= csfNull;
    if (dcb.fAbortOnError) flags |= csfAbortOnError;
    if (dcb.fParity) flags |= csfParity;
    s.flags = flags;
    // Yields the same numbers SetState accepts; an unlisted value is reported as 0, disabled.
    switch (dcb.fDtrControl) {
        case DTR_CONTROL_ENABLE: s.dtrControl = 1; break;
        case DTR_CONTROL_HANDSHAKE: s.dtrControl = 2; break;
        default: s.dtrControl = 0; break;
    }
    switch (dcb.fRtsControl) {
        case RTS_CONTROL_ENABLE: s.rtsControl = 1; break;
        case RTS_CONTROL_HANDSHAKE: s.rtsControl = 2; break;
        case RTS_CONTROL_TOGGLE: s.rtsControl = 3; break;
        default: s.rtsControl = 0; break;
    }
    s.xonLimit = dcb.XonLim;
    s.xoffLimit = dcb.XoffLim;
    s.byteSize = dcb.ByteSize;
    s.stopBits = dcb.StopBits;
    // A parity outside the known range leaves the caller's s.parity as it was.
    if (dcb.Parity <= SPACEPARITY) s.parity = dcb.Parity;
    s.xonChar = dcb.XonChar;
    s.xoffChar = dcb.XoffChar;
    s.errorChar = dcb.ErrorChar;
    s.eofChar = dcb.EofChar;
    s.evtChar = dcb.EvtChar;
}

bool ComPort::SetEventMask(unsigned int events)
{
    CheckOpened(*this, "ComPort::SetEventMask");
    return ::SetCommMask(H(*this), ComEventsToSystem(events)) != FALSE;
}

unsigned int ComPort::GetEventMask() const
{
    CheckOpened(*this, "ComPort::GetEventMask");
    DWORD mask = 0;
    VELK_CHECK("ComPort::GetEventMask", "::GetCommMask(GetHandle(), &mask)",
               ::GetCommMask(H(*this), &mask));
    return ComEventsFromSystem(mask);
}

// Blocks until one of the events chosen with SetEventMask occurs. Changing the mask from another
// thread ends the wait with no event, so 0 is a possible result.
unsigned int ComPort::WaitComEvent()
{
    CheckOpened(*this, "ComPort::WaitComEvent");
    DWORD event = 0;
    VELK_CHECK("ComPort::WaitComEvent", "::WaitCommEvent(GetHandle(), &event, 0)",
               ::WaitCommEvent(H(*this), &event, nullptr));
    return ComEventsFromSystem(event);
}

// The line stays in the break state, with transmission suspended, until ClearBreak.
void ComPort::SetBreak()
{
    CheckOpened(*this, "ComPort::SetBreak");
    VELK_CHECK("ComPort::SetBreak", "::SetCommBreak(GetHandle())", ::SetCommBreak(H(*this)));
}

void ComPort::ClearBreak()
{
    CheckOpened(*this, "ComPort::ClearBreak");
    VELK_CHECK("ComPort::ClearBreak", "::ClearCommBreak(GetHandle())", ::ClearCommBreak(H(*this)));
}

// The system refuses manual control while DTR handshaking is on (dtrControl 2), and the check then
// fails. The same holds for ClearDTR, and for the RTS pair with rtsControl 2.
void ComPort::SetDTR()
{
    CheckOpened(*this, "ComPort::SetDTR");
    VELK_CHECK("ComPort::SetDTR", "::EscapeCommFunction(GetHandle(), SETDTR)",
               ::EscapeCommFunction(H(*this), SETDTR));
}

void ComPort::ClearDTR()
{
    CheckOpened(*this, "ComPort::ClearDTR");
    VELK_CHECK("ComPort::ClearDTR", "::EscapeCommFunction(GetHandle(), CLRDTR)",
               ::EscapeCommFunction(H(*this), CLRDTR));
}

void ComPort::SetRTS()
{
    CheckOpened(*this, "ComPort::SetRTS");
    VELK_CHECK("ComPort::SetRTS", "::EscapeCommFunction(GetHandle(), SETRTS)",
               ::EscapeCommFunction(H(*this), SETRTS));
}

void ComPort::ClearRTS()
{
    CheckOpened(*this, "ComPort::ClearRTS");
    VELK_CHECK("ComPort::ClearRTS", "::EscapeCommFunction(GetHandle(), CLRRTS)",
               ::EscapeCommFunction(H(*this), CLRRTS));
}

// Makes the driver act as if an XOFF had arrived: this side stops sending until SetXOn. No
// character goes out to the other end.
void ComPort::SetXOff()
{
    CheckOpened(*this, "ComPort::SetXOff");
    VELK_CHECK("ComPort::SetXOff", "::EscapeCommFunction(GetHandle(), SETXOFF)",
               ::EscapeCommFunction(H(*this), SETXOFF));
}

void ComPort::SetXOn()
{
    CheckOpened(*this, "ComPort::SetXOn");
    VELK_CHECK("ComPort::SetXOn", "::EscapeCommFunction(GetHandle(), SETXON)",
               ::EscapeCommFunction(H(*this), SETXON));
}

// Discards queued data or aborts pending transfers, in contrast to Flush, which waits for the
// output to be sent.
void ComPort::Purge(unsigned int flags)
{
    CheckOpened(*this, "ComPort::Purge");
    DWORD dwFlags = ComPurgeToSystem(flags);
    // With no purge bit left there is nothing to ask the system for.
    if (!dwFlags) return;
    VELK_CHECK("ComPort::Purge", "::PurgeComm(GetHandle(), dwFlags)",
               ::PurgeComm(H(*this), dwFlags));
}

bool ComPort::Flush()
{
    CheckOpened(*this, "ComPort::Flush");
    return ::FlushFileBuffers(H(*this)) != FALSE;
}

// Returns the bytes accepted, which can be fewer than size when the write timeout runs out. Zero
// covers both a failure and a transfer of nothing; a null pointer is allowed only with size 0.
unsigned int ComPort::Write(const void* data, unsigned int size)
{
    CheckOpened(*this, "ComPort::Write");
    if (!data && size) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD written = 0;
    if (!::WriteFile(H(*this), data, size, &written, nullptr)) return 0;
    return written;
}

// The character goes ahead of data waiting in the output queue. False can mean that an earlier one
// has not gone out yet.
bool ComPort::TransmitChar(char c)
{
    CheckOpened(*this, "ComPort::TransmitChar");
    return ::TransmitCommChar(H(*this), c) != FALSE;
}

// A timeout is no error: the call succeeds with the bytes received so far, possibly 0, so callers
// have to use the count and not size.
unsigned int ComPort::Read(void* data, unsigned int size) const
{
    CheckOpened(*this, "ComPort::Read");
    if (!data && size) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD got = 0;
    if (!::ReadFile(H(*this), data, size, &got, nullptr)) return 0;
    return got;
}

// Reports the present level of the input lines, whereas WaitComEvent reports changes.
unsigned int ComPort::GetStatus() const
{
    CheckOpened(*this, "ComPort::GetStatus");
    DWORD dwStatus = 0;
    VELK_CHECK("ComPort::GetStatus", "::GetCommModemStatus(GetHandle(), &dwStatus)",
               ::GetCommModemStatus(H(*this), &dwStatus));
    return ComModemLinesFromSystem(dwStatus);
}

} // namespace Velk
