/*
 * Checks language and locale identifiers, resource identifiers and the reading of version
 * resources. Identifiers are compared as raw numbers, which fixes their bit layout, and are then
 * sent through MemoryStream to fix their byte order. The version tests read a test DLL whose
 * strings are found by language together with the active code page, so they depend on 1251 being
 * active. VersionInfo keeps the data of the last file it loaded, and the last test follows that
 * state through failed loads, a reload and Clear.
 */
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Obrin/Stream.h>
#include <Velk/VersionInfo.h>
#include <Velk/LanguageId.h>
#include <Velk/LocaleId.h>
#include <Velk/ResourceId.h>
#include "helpers/check_support.h"

using Velk::LanguageId;
using Velk::LocaleId;
using Velk::ResourceId;
using Velk::VersionInfo;

namespace {

Obrin::AnsiString TestDll()
{
    return (VelkTest::BinDir() + "velk_testdll.dll").c_str();
}

// The primary language fills the low ten bits and the sublanguage sits above them: 0x19 + (1 <<
// 10) = 0x0419.
const LanguageId russian(Velk::plRussian, static_cast<Velk::SubLanguage>(1));

TEST(LanguageId, Composition)
{
    LanguageId l(static_cast<Velk::PrimaryLanguage>(25), static_cast<Velk::SubLanguage>(1));
    EXPECT_EQ(0x0419ul, l.GetId());
    EXPECT_EQ(25, l.GetPrimaryLanguage());
    EXPECT_EQ(1, l.GetSubLanguage());
    l.SetLanguage(static_cast<Velk::PrimaryLanguage>(9), static_cast<Velk::SubLanguage>(2));
    // 9 + (2 << 10) = 0x0809; both parts are replaced, with nothing left over from 0x0419.
    EXPECT_EQ(0x0809ul, l.GetId());
    EXPECT_EQ(0x0000ul, Velk::NeutralLanguage.GetId());
    EXPECT_EQ(0x0400ul, Velk::UserDefaultLanguage.GetId());
    EXPECT_EQ(0x0800ul, Velk::SystemDefaultLanguage.GetId());
    EXPECT_EQ(0x007Ful, Velk::InvariantLanguage.GetId());
}

TEST(LanguageId, Names)
{
    EXPECT_FALSE(russian.GetLanguageName().IsEmpty());
    EXPECT_STREQ("Russian", russian.GetEngLanguageName().CharPointer());
    EXPECT_STREQ("RUS", russian.GetAbbrevLanguageName().CharPointer());
    // "русский" in the 1251 code page.
    EXPECT_STREQ("\xF0\xF3\xF1\xF1\xEA\xE8\xE9", russian.GetNativeLanguageName().CharPointer());
}

TEST(LocaleId, Composition)
{
    LocaleId l(russian, Velk::siDefault);
    EXPECT_EQ(0x0419ul, l.GetValue());
    EXPECT_EQ(0x0419ul, static_cast<LanguageId>(l).GetId());
    EXPECT_EQ(0, static_cast<Velk::SortId>(l));
    // The sort order sits in the four bits above the 16-bit language: 0x00050419 splits into 5 and
    // 0x0419.
    LocaleId sorted(0x00050419ul);
    EXPECT_EQ(5, static_cast<Velk::SortId>(sorted));
    EXPECT_EQ(0x0419ul, static_cast<LanguageId>(sorted).GetId());
    sorted = 0x7FFF0407ul;
    // Only bits 16 to 19 count as the sort order, so 0x7FFF gives 0xF and the bits above are
    // ignored.
    EXPECT_EQ(0xF, static_cast<Velk::SortId>(sorted));
    EXPECT_EQ(0x0407ul, static_cast<LanguageId>(sorted).GetId());
}

// A memory stream for the stream operators.
class MemoryStream : public Obrin::InputOutputStream {
public:
    std::vector<unsigned char> bytes;
    // The read position only. Write appends at the end and leaves it alone, so a test can write
    // and then read from the start without a Reset.
    size_t pos = 0;
    bool Reset() override
    {
        pos = 0;
        return true;
    }
    bool Flush() override { return true; }
    bool SetPointer(unsigned long long p, Obrin::SetPointerMethod) override
    {
        pos = static_cast<size_t>(p);
        return true;
    }
    unsigned long long GetPointer() const override { return pos; }
    unsigned int Read(void* buffer, unsigned int count) override
    {
        // Near the end this gives fewer bytes than asked, and 0 at the end, which is how the
        // operators see a short read. pos must not lie beyond the end, or the unsigned difference
        // wraps.
        unsigned int n = static_cast<unsigned int>(std::min<size_t>(count, bytes.size() - pos));
        std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        return n;
    }
    unsigned int Write(const void* buffer, unsigned int count) override
    {
        const unsigned char* b = static_cast<const unsigned char*>(buffer);
        bytes.insert(bytes.end(), b, b + count);
        return count;
    }
};

TEST(LanguageAndLocale, StreamAsFourLittleEndianBytes)
{
    MemoryStream s;
    Velk::operator<<(s, russian);
    Velk::operator<<(s, LocaleId(0x00050419ul));
    // 0x0419 becomes 19 04 00 00 and 0x00050419 becomes 19 04 05 00, low byte first.
    const std::vector<unsigned char> expected = {0x19, 0x04, 0, 0, 0x19, 0x04, 0x05, 0};
    EXPECT_EQ(expected, s.bytes);
    LanguageId l(Velk::NeutralLanguage);
    LocaleId c(0ul);
    Velk::operator>>(s, l);
    Velk::operator>>(s, c);
    EXPECT_EQ(0x0419ul, l.GetId());
    EXPECT_EQ(0x00050419ul, c.GetValue());
    // Nothing left: a short read raises and leaves the value.
    EXPECT_THROW(Velk::operator>>(s, l), Obrin::Exception);
    EXPECT_EQ(0x0419ul, l.GetId());
}

TEST(ResourceId, NumbersAndNames)
{
    ResourceId r;
    EXPECT_TRUE(r.IsString());
    r = 101ul;
    // A number is stored as text with a leading '#', and converting back reads the digits after
    // it.
    EXPECT_STREQ("#101", r.GetText().CharPointer());
    EXPECT_FALSE(r.IsString());
    EXPECT_EQ(101ul, static_cast<unsigned long>(r));
    r = Obrin::AnsiString("ICON1");
    EXPECT_TRUE(r.IsString());
    // "ICON1" has no '#', so the conversion stops at its first check. "#x1" below passes that one
    // and fails later, when the digits are parsed.
    EXPECT_CHECK_FAILS((void)static_cast<unsigned long>(r), "ResourceId::operator unsigned long",
                       "pos!=-1");
    r = Obrin::AnsiString("#x1");
    EXPECT_CHECK_FAILS((void)static_cast<unsigned long>(r), "AnsiString::ToInt", "IsDigit(sign)");
    ResourceId copy(r);
    EXPECT_STREQ("#x1", copy.GetText().CharPointer());
}

TEST(VersionInfo, ReadsTheTableOfTheActiveCodePage)
{
    VersionInfo v(TestDll(), russian);
    Obrin::AnsiString s;
    struct Entry {
        // A pointer to a getter, so that one loop can run every getter against its expected text.
        bool (VersionInfo::*get)(Obrin::AnsiString&) const;
        const char* text;
    };
    const Entry entries[] = {
        {&VersionInfo::GetDescription, "Velk test module (ru)"},
        {&VersionInfo::GetVersion, "1.2.3.4"},
        {&VersionInfo::GetInternalName, "velk_testdll"},
        {&VersionInfo::GetLegalCopyright, "Copyright test"},
        {&VersionInfo::GetOriginalFilename, "velk_testdll.dll"},
        {&VersionInfo::GetProductName, "Velk tests"},
        {&VersionInfo::GetProductVersion, "1.2"},
    };
    for (const Entry& e : entries) {
        EXPECT_TRUE((v.*e.get)(s)) << e.text;
        EXPECT_STREQ(e.text, s.CharPointer());
    }
    // Filled first to show that a getter which finds nothing also empties the string.
    s = "x";
    EXPECT_FALSE(v.GetLegalTrademarks(s));
    EXPECT_TRUE(s.IsEmpty());

    // English strings sit under 1252; with 1251 active they are not read.
    VersionInfo en(TestDll(), LanguageId(Velk::plEnglish, static_cast<Velk::SubLanguage>(1)));
    EXPECT_FALSE(en.GetDescription(s));
}

TEST(VersionInfo, FileWithoutVersionResource)
{
    Obrin::AnsiString exe = (VelkTest::BinDir() + "velk_child.exe").c_str();
    EXPECT_CHECK_FAILS(VersionInfo v(exe, russian), "VersionInfo::VersionInfo",
                       "GetVersionInfo(fileName)");
    VersionInfo v(TestDll(), russian);
    // A failed load also discards what was loaded before: the query below finds nothing, though
    // the DLL had been read.
    EXPECT_FALSE(v.GetVersionInfo(exe));
    Obrin::AnsiString s("x");
    EXPECT_FALSE(v.QueryValue("FileVersion", s));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(v.GetVersionInfo("C:\\no\\such\\file.dll"));
    // The same object can load again after failures.
    EXPECT_TRUE(v.GetVersionInfo(TestDll()));
    EXPECT_TRUE(v.QueryValue("FileVersion", s));
    v.Clear();
    EXPECT_FALSE(v.QueryValue("FileVersion", s));
}

} // namespace
