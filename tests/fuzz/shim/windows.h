// The few Windows declarations the driver's and the companions' sources use,
// for their native fuzz builds on Linux. Nothing else of the platform is
// wanted there: the port is the fuzzer's own, and anything that would need
// more of Windows stays out of the fuzz build.
//
// run.sh also makes this file reachable as <oleauto.h>, which the companion
// headers include beside <windows.h>.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

typedef int BOOL;
typedef unsigned int UINT;
typedef void* HANDLE;
typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;

#ifndef FALSE
#define FALSE 0
#define TRUE  1
#endif

// The clock and identity that head the exchange log's lines.
typedef unsigned long DWORD;
typedef std::uint16_t WORD;
struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
inline void GetLocalTime(SYSTEMTIME* time)
{
    *time = SYSTEMTIME{2026, 12, 5, 25, 12, 0, 0, 0};
}
inline DWORD GetCurrentProcessId()
{
    return 1;
}
inline DWORD GetCurrentThreadId()
{
    return 1;
}
union LARGE_INTEGER {
    long long QuadPart;
};
inline BOOL QueryPerformanceCounter(LARGE_INTEGER* counter)
{
    counter->QuadPart = 0;
    return TRUE;
}
inline BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = 1000;
    return TRUE;
}

// The fuzz builds open no platform handle, so none can reach this.
inline BOOL CloseHandle(HANDLE)
{
    return TRUE;
}

// The code pages are not what a fuzz run looks for: each byte stands for
// itself, and a character beyond one byte becomes '?' as the platform makes
// it. The buffer handling around the calls is what is exercised, so the
// lengths and limits are the platform's: a result that does not fit gives 0.
inline int MultiByteToWideChar(UINT, unsigned, const char* source, int length, wchar_t* wide,
                               int capacity)
{
    if (length < 0) length = static_cast<int>(std::strlen(source)) + 1;
    if (length > capacity) return 0;
    for (int i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(source[i]);
    return length;
}

inline int WideCharToMultiByte(UINT, unsigned, const wchar_t* wide, int length, char* bytes,
                               int capacity, const char*, BOOL*)
{
    if (length > capacity) return 0;
    for (int i = 0; i < length; ++i)
        bytes[i] = wide[i] > 0xFF ? '?' : static_cast<char>(static_cast<unsigned char>(wide[i]));
    return length;
}

// BSTRs laid out as the platform lays them out: a 32-bit byte length before
// the characters, two zero bytes after them, and an allocation of exactly that
// size so that the sanitizer sees any read past the end.
inline BSTR SysAllocStringByteLen(const char* bytes, UINT size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(4 + size + 2));
    if (!block) return nullptr;
    std::memcpy(block, &size, 4);
    if (bytes)
        std::memcpy(block + 4, bytes, size);
    else
        std::memset(block + 4, 0, size);
    block[4 + size] = block[4 + size + 1] = 0;
    return reinterpret_cast<BSTR>(block + 4);
}

inline BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    return SysAllocStringByteLen(reinterpret_cast<const char*>(text), 2 * length);
}

inline UINT SysStringByteLen(BSTR value)
{
    if (!value) return 0;
    UINT size = 0;
    std::memcpy(&size, reinterpret_cast<unsigned char*>(value) - 4, 4);
    return size;
}

inline UINT SysStringLen(BSTR value)
{
    return SysStringByteLen(value) / 2;
}

inline void SysFreeString(BSTR value)
{
    if (value) std::free(reinterpret_cast<unsigned char*>(value) - 4);
}

inline int lstrlenW(const OLECHAR* text)
{
    int length = 0;
    if (text)
        while (text[length]) ++length;
    return length;
}
