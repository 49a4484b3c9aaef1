#pragma once
// A serial communications device opened by number ("COM" and the decimal
// number) for blocking, non-overlapped use. Callers see only ComState,
// ComTimeouts and the library's own event, purge and modem-line bits; the
// system's device-control block stays inside the library.
#include <Velk/Export.h>
#include <Velk/SystemObject.h>
#include <Obrin/AnsiString.h>

namespace Velk {

// Five time-outs in milliseconds, in the order of the system's record.
struct ComTimeouts {
    unsigned int readInterval;
    unsigned int readTotalMultiplier;
    unsigned int readTotalConstant;
    unsigned int writeTotalMultiplier;
    unsigned int writeTotalConstant;
};

// ComState::flags bits.
enum ComStateFlag : unsigned int {
    csfOutxCtsFlow = 0x001,
    csfOutxDsrFlow = 0x002,
    csfDsrSensitivity = 0x004,
    csfTXContinueOnXoff = 0x008,
    csfOutX = 0x010,
    csfInX = 0x020,
    csfErrorChar = 0x040,
    csfNull = 0x080,
    csfAbortOnError = 0x100,
    csfParity = 0x200
};

// Line settings.
struct ComState {
    unsigned int baudRate;
    unsigned int flags;
    unsigned char dtrControl; // 0 disable, 1 enable, 2 handshake
    unsigned char rtsControl; // 0 disable, 1 enable, 2 handshake, 3 toggle
    unsigned short xonLimit;
    unsigned short xoffLimit;
    unsigned char byteSize;
    unsigned char parity;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    unsigned char stopBits; // 0 one, 1 one and a half, 2 two
    char xonChar;
    char xoffChar;
    char errorChar;
    char eofChar;
    char evtChar;
};

// Event bits of SetEventMask, GetEventMask and WaitComEvent.
enum ComEvent : unsigned int {
    ceBreak = 0x001,
    ceCts = 0x002,
    ceDsr = 0x004,
    ceErr = 0x008,
    ceRing = 0x010,
    ceRlsd = 0x020,
    ceRxChar = 0x040,
    ceRxFlag = 0x080,
    ceTxEmpty = 0x100
};

// Purge bits; 0x02 has no meaning.
enum ComPurge : unsigned int {
    cpTxAbort = 0x01,
    cpRxAbort = 0x04,
    cpTxClear = 0x08,
    cpRxClear = 0x10
};

// Modem-line bits of GetStatus; 0x01 is never set.
enum ComModemLine : unsigned int {
    cmCtsOn = 0x02,
    cmDsrOn = 0x04,
    cmRingOn = 0x08,
    cmRlsdOn = 0x10
};

// Bit translations, exported so that their tables can be checked directly.
VELK_API unsigned int ComEventsToSystem(unsigned int events);
VELK_API unsigned int ComEventsFromSystem(unsigned int systemEvents);
VELK_API unsigned int ComPurgeToSystem(unsigned int flags);
VELK_API unsigned int ComModemLinesFromSystem(unsigned int systemStatus);

class VELK_API ComPort : public SystemObject {
public:
    ComPort();
    explicit ComPort(unsigned char portNum);
    explicit ComPort(const Obrin::AnsiString& portName);
    virtual ~ComPort();

    bool OpenPort(unsigned char portNum);
    bool OpenPort(const Obrin::AnsiString& portName);
    void ClosePort();
    virtual bool IsValid() const;

    static Obrin::AnsiString GetComPortName(unsigned char portNum);

    bool Setup(unsigned int inQueue, unsigned int outQueue);
    bool SetTimeouts(const ComTimeouts& timeouts);
    void GetTimeouts(ComTimeouts& timeouts) const;
    bool SetState(const ComState& state);
    void GetState(ComState& state) const;
    bool SetEventMask(unsigned int events);
    unsigned int GetEventMask() const;
    unsigned int WaitComEvent();
    void SetBreak();
    void ClearBreak();
    void SetDTR();
    void ClearDTR();
    void SetRTS();
    void ClearRTS();
    void SetXOff();
    void SetXOn();
    void Purge(unsigned int flags);
    bool Flush();
    unsigned int Write(const void* data, unsigned int size);
    bool TransmitChar(char c);
    unsigned int Read(void* data, unsigned int size) const;
    unsigned int GetStatus() const;

private:
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;
};

} // namespace Velk
