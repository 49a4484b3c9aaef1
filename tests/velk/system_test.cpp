/*
 * Checks the System wrappers against the Windows settings and calls behind them: error mode,
 * temporary files, current directory, version and language, and printers. Error mode and current
 * directory belong to the whole process, so the tests that change them save the old value first
 * and put it back at the end. Several results depend on the machine: the code page and language
 * checks need a Russian setup, and the printer checks adapt to however many printers exist.
 */
#include <windows.h>
#include <winspool.h>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Velk/System.h>
#include "helpers/check_support.h"

using Velk::System;

namespace {

TEST(System, ErrorModeRoundTrip)
{
    Velk::SystemErrorMode saved = System::GetErrorMode();
    System::SetErrorMode(static_cast<Velk::SystemErrorMode>(0));
    // The result tells whether the previous mode was non-zero: false here after mode 0, true below
    // after 0x9.
    EXPECT_FALSE(System::SetErrorMode(static_cast<Velk::SystemErrorMode>(0x1 | 0x8)));
    EXPECT_EQ(0x9u, static_cast<unsigned>(System::GetErrorMode()));
    // Reading the mode does not change it.
    EXPECT_EQ(0x9u, static_cast<unsigned>(System::GetErrorMode()));
    EXPECT_TRUE(System::SetErrorMode(static_cast<Velk::SystemErrorMode>(0x1)));
    // Setting replaces the mode rather than adding bits: 0x9 becomes 0x1, not 0x9 again.
    EXPECT_EQ(0x1u, static_cast<unsigned>(System::GetErrorMode()));
    System::SetErrorMode(saved);
}

TEST(System, TempPathAndTempFileName)
{
    Obrin::AnsiString path;
    ASSERT_TRUE(System::GetTempPathA(path));
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_EQ('\\', path[path.Length() - 1]);
    EXPECT_STREQ(path.CharPointer(), System::GetTempPathA().CharPointer());

    Obrin::AnsiString file;
    // With 0 the system picks the number itself and creates the file to reserve the name, which is
    // why an empty file is looked for and deleted below.
    ASSERT_TRUE(System::BuildTempFileName("abcdef", 0, file, path));
    std::string f = file.CharPointer();
    std::string leaf = f.substr(f.find_last_of('\\') + 1);
    // Three characters of the prefix, up to four hexadecimal digits (Wine
    // drops leading zeros), ".tmp".
    ASSERT_GE(leaf.size(), 8u) << f;
    // The bounds are 3 + 1 + 4 = 8 and 3 + 4 + 4 = 11. They are asserted, not just expected,
    // because the code below subtracts 4 from the size.
    ASSERT_LE(leaf.size(), 11u) << f;
    EXPECT_EQ(0u, leaf.find("abc")) << f;
    EXPECT_EQ(0, ::_stricmp(leaf.c_str() + leaf.size() - 4, ".tmp")) << f;
    // Covers only the digits: in "abc1A.tmp", of size 9, i takes 3 and 4.
    for (size_t i = 3; i < leaf.size() - 4; ++i)
        EXPECT_TRUE(::isxdigit(static_cast<unsigned char>(leaf[i]))) << f;
    EXPECT_EQ(0u, f.find(path.CharPointer()));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(::GetFileAttributesExA(file.CharPointer(), GetFileExInfoStandard, &data));
    EXPECT_EQ(0u, data.nFileSizeLow);
    ::DeleteFileA(file.CharPointer());

    // With a number of its own the system only builds the name.
    Obrin::AnsiString named;
    ASSERT_TRUE(System::BuildTempFileName("vk", 0x1A2B, named, path));
    // Lowered so that the check does not depend on the case of the hexadecimal digits.
    std::string lower = named.CharPointer();
    for (char& ch : lower) ch = static_cast<char>(::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(std::string::npos, lower.find("vk1a2b.tmp")) << named.CharPointer();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(named.CharPointer()));

    EXPECT_FALSE(System::BuildTempFileName("abc", 0, file, "C:\\no\\such\\dir"));
}

TEST(System, CurrentDirectory)
{
    char before[MAX_PATH];
    ::GetCurrentDirectoryA(MAX_PATH, before);
    EXPECT_TRUE(System::SetCurrentDirectoryA("C:\\windows"));
    char now[MAX_PATH];
    ::GetCurrentDirectoryA(MAX_PATH, now);
    EXPECT_STRCASEEQ("C:\\windows", now);
    // Clearing first means that a non-zero error afterwards comes from the failed call.
    Velk::SysErrorInfo::ClearError();
    EXPECT_FALSE(System::SetCurrentDirectoryA("C:\\no\\such\\dir"));
    EXPECT_NE(0ul, Velk::SysErrorInfo::GetError());
    System::SetCurrentDirectoryA(before);
}

TEST(System, VersionCodePageLanguagesTicks)
{
    Velk::OSVersionInfo v = {};
    ASSERT_TRUE(System::GetOSVersion(v));
    EXPECT_GE(v.majorVersion, 5ul);
    EXPECT_EQ(static_cast<unsigned long>(VER_PLATFORM_WIN32_NT), v.platformId);
    EXPECT_EQ(1251ul, System::GetActiveCodePage());
    // The tests run under the Russian locale.
    EXPECT_EQ(0x0419ul, System::GetUserLangId().GetId());
    EXPECT_EQ(Velk::plRussian, System::GetUserLangId().GetPrimaryLanguage());
    EXPECT_EQ(1, System::GetUserLangId().GetSubLanguage());
    EXPECT_EQ(static_cast<unsigned long>(LANGIDFROMLCID(::GetSystemDefaultLCID())),
              System::GetSystemLangId().GetId());
    unsigned long a = System::GetTickCount();
    unsigned long b = System::GetTickCount();
    EXPECT_GE(b - a, 0ul);
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 0x20.
    EXPECT_LT(b - a, 60000ul);
}

TEST(System, PrinterAttributeBits)
{
    EXPECT_EQ(0x01ul, Velk::PrinterAttributesFromSystem(PRINTER_ATTRIBUTE_QUEUED));
    EXPECT_EQ(0x02ul, Velk::PrinterAttributesFromSystem(PRINTER_ATTRIBUTE_DIRECT));
    EXPECT_EQ(0x04ul, Velk::PrinterAttributesFromSystem(PRINTER_ATTRIBUTE_DEFAULT));
    EXPECT_EQ(0x08ul, Velk::PrinterAttributesFromSystem(PRINTER_ATTRIBUTE_SHARED));
    EXPECT_EQ(0x10ul, Velk::PrinterAttributesFromSystem(0x400));
    // Every known bit together: 0x01 + 0x02 + 0x04 + 0x08 + 0x10 = 0x1F. Bits without a
    // counterpart are dropped, as the next check shows on their own.
    EXPECT_EQ(0x1Ful, Velk::PrinterAttributesFromSystem(0xFFFFFFFFul));
    EXPECT_EQ(0ul, Velk::PrinterAttributesFromSystem(0x10 | 0x20 | 0x800));
}

TEST(System, PrintersAsTheSpoolerReportsThem)
{
    EXPECT_CHECK_FAILS(System::GetPrintersInfo(nullptr), "System::GetPrintersInfo", "info");
    unsigned long n = System::NumberOfPrinters();
    // The extra element keeps data() non-null when there are no printers; a null pointer would
    // raise, as checked above.
    std::vector<Velk::PrinterInfo> all(n + 1);
    ASSERT_TRUE(System::GetPrintersInfo(all.data()));
    unsigned long filled = 99;
    ASSERT_TRUE(System::GetPrintersInfo(all.data(), n, filled));
    EXPECT_EQ(n, filled);
    for (unsigned long i = 0; i < n; ++i) EXPECT_FALSE(all[i].printerName.IsEmpty()) << i;
    // Guards n - 1, which would wrap to a huge capacity when n is 0.
    if (n) {
        EXPECT_FALSE(System::GetPrintersInfo(all.data(), n - 1, filled));
        EXPECT_EQ(static_cast<unsigned long>(ERROR_INSUFFICIENT_BUFFER),
                  Velk::SysErrorInfo::GetError());
    }
    Velk::PrinterInfo def;
    // A machine may have no default printer; then the call must fail and leave the name empty.
    if (System::GetDefaultPrinterInfo(def)) {
        EXPECT_FALSE(def.printerName.IsEmpty());
        bool listed = false;
        for (unsigned long i = 0; i < n; ++i)
            listed = listed || all[i].printerName == def.printerName;
        EXPECT_TRUE(listed) << def.printerName.CharPointer();
    } else {
        EXPECT_TRUE(def.printerName.IsEmpty());
    }
}

} // namespace
