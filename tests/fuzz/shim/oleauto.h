// The platform's BSTR functions for the companions' native fuzz target on
// Linux (the driver core needs no stand-in: it has no system header).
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
