#pragma once
// Shared pieces of the system-library tests: asserting the texts of a
// failed check, and finding the helper programs built beside the tests.
#include <windows.h>
#include <string>
#include <gtest/gtest.h>
#include <Obrin/Exception.h>
#include <Velk/SysErrorInfo.h>

// Runs `statement`, which must raise Obrin::Exception with these texts.
#define EXPECT_CHECK_FAILS(statement, function, condition)                                         \
    do {                                                                                           \
        bool raised_ = false;                                                                      \
        try {                                                                                      \
            statement;                                                                             \
        } catch (const Obrin::Exception& e_) {                                                     \
            raised_ = true;                                                                        \
            EXPECT_STREQ("CHECKC", e_.Check);                                                      \
            EXPECT_STREQ(function, e_.Function);                                                   \
            EXPECT_STREQ(condition, e_.Condition);                                                 \
        }                                                                                          \
        EXPECT_TRUE(raised_) << "no exception from: " #statement;                                  \
    } while (0)

namespace VelkTest {

// The folder of the running test program, with a trailing backslash.
inline std::string BinDir()
{
    char path[MAX_PATH];
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

// A name unique to this process, for named kernel objects and keys.
inline std::string UniqueName(const char* stem)
{
    return std::string(stem) + std::to_string(::GetCurrentProcessId()) + "_" +
           std::to_string(::GetTickCount());
}

} // namespace VelkTest
