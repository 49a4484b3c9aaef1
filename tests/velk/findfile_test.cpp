// Directory search with patterns, attributes and the record's fields.
#include <Velk/File.h>
#include <Velk/FindFile.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace {

using velktest::Str;

// Searches a small scratch directory and checks both which names match and what each record holds.
// Names drives a whole search, from FindFirst through FindNext until nothing is left, and the
// pattern tests compare its sorted result with a table. The other tests look at single records:
// sizes, attributes, times, comparison, and what stays in the object after a failed or finished
// search. Several of them read GetLastError, which must happen before another system call can
// replace the value.
class FindFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The four files have 1, 2, 3 and 0 bytes, so a record's size also tells which file it
        // came from.
        velktest::WriteBytes(dir / "a.txt", "1");
        velktest::WriteBytes(dir / "b.txt", "22");
        velktest::WriteBytes(dir / "c.log", "333");
        velktest::WriteBytes(dir / "ab.log", "");
        CreateDirectoryA((dir / "sub").c_str(), 0);
    }

    // Returns an empty list when FindFirst finds nothing. The names are sorted because the order
    // of a search depends on the file system.
    std::vector<std::string> Names(const std::string& pattern)
    {
        std::vector<std::string> names;
        Velk::FindFile find;
        if (find.FindFirst(Obrin::AnsiString((dir / pattern).c_str()))) {
            do {
                std::string name = Str(find.GetData().GetName());
                // A pattern such as "*" also matches the entries for the directory itself and its
                // parent, which are not among the expected names.
                if (name != "." && name != "..") names.push_back(name);
            } while (find.FindNext());
            // Checks that the loop stopped because the matches ran out and not through some other
            // failure.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    velktest::ScratchDir dir;
};

struct PatternCase {
    const char* pattern;
    // Must be listed in sorted order, since it is compared with the sorted result of Names.
    std::vector<std::string> names;
};

class FindFilePatterns : public FindFileTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(FindFilePatterns, MatchTheSystemsWildcards)
{
    EXPECT_EQ(Names(GetParam().pattern), GetParam().names);
}

// "?.log" stands for exactly one character before the dot, so it takes c.log but not ab.log.
// "B.TXT" finds b.txt because matching ignores case.
INSTANTIATE_TEST_SUITE_P(
    All, FindFilePatterns,
    ::testing::Values(PatternCase{"*.txt", {"a.txt", "b.txt"}}, PatternCase{"?.log", {"c.log"}},
                      PatternCase{"a*", {"a.txt", "ab.log"}},
                      PatternCase{"*", {"a.txt", "ab.log", "b.txt", "c.log", "sub"}},
                      PatternCase{"B.TXT", {"b.txt"}}, PatternCase{"*.none", {}}));

TEST_F(FindFileTest, NoMatchLeavesNoSearchOpen)
{
    Velk::FindFile find;
    EXPECT_FALSE(find.FindFirst(Obrin::AnsiString((dir / "*.none").c_str())));
    EXPECT_FALSE(find.IsValid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // With no search open, FindNext returns false.
    EXPECT_FALSE(find.FindNext());
}

TEST_F(FindFileTest, RecordFields)
{
    Velk::FindFile find;
    ASSERT_TRUE(find.FindFirst(Obrin::AnsiString((dir / "c.log").c_str())));
    // This reference follows the object's current record, so the comparison after FindNext needs a
    // separate copy.
    const Velk::FindFileData& data = find.GetData();
    EXPECT_EQ(Str(data.GetName()), "c.log");
    EXPECT_EQ(data.GetSizeLow(), 3u);
    EXPECT_EQ(data.GetSizeHigh(), 0u);
    EXPECT_EQ(data.GetAttributes() & 0x01u, 0u); // the archive bit is never carried
    EXPECT_FALSE(data.IsDirectory());
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    ASSERT_TRUE(GetFileAttributesExA((dir / "c.log").c_str(), GetFileExInfoStandard, &attributes));
    SYSTEMTIME utc, local;
    FileTimeToSystemTime(&attributes.ftLastWriteTime, &utc);
    // The expected time is worked out from the system's UTC value with the current time zone's
    // rules for that date, because the record holds local time.
    SystemTimeToTzSpecificLocalTime(0, &utc, &local);
    EXPECT_EQ(data.GetLastWriteTime().GetDate().GetYear(), local.wYear);
    EXPECT_EQ(data.GetLastWriteTime().GetTime().GetHour(), local.wHour);
    EXPECT_EQ(data.GetLastWriteTime().GetTime().GetMinute(), local.wMinute);

    // The last match stays when FindNext finds nothing more.
    Velk::FindFileData before = data;
    EXPECT_FALSE(find.FindNext());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(find.GetData() == before);
    find.FindClose();
    EXPECT_FALSE(find.IsValid());
}

TEST_F(FindFileTest, SizePastFourGigabytesInBothHalves)
{
    // The size is 0x140000007: the high half is 1 and the low half 0x40000007, which is (1 << 30)
    // + 7.
    const unsigned long long size = (5ULL << 30) + 7;
    {
        Velk::File file(Obrin::AnsiString((dir / "huge.bin").c_str()), Velk::faReadWrite,
                        Velk::fsNone, Velk::fcCreateAlways, 0);
        // Moving the pointer does not change the file's length; SetEndOfFile then sets it at that
        // position. The block closes the file before the search reads its directory entry.
        ASSERT_TRUE(file.SetPointer(size, Velk::fpBegin));
        ASSERT_TRUE(file.SetEndOfFile()); // sparse: no data is written
    }
    Velk::FindFile find;
    ASSERT_TRUE(find.FindFirst(Obrin::AnsiString((dir / "huge.bin").c_str())));
    EXPECT_EQ(find.GetData().GetSizeHigh(), 1u);
    EXPECT_EQ(find.GetData().GetSizeLow(), (1u << 30) + 7);
    EXPECT_EQ(find.GetData().GetSize(), size);
}

TEST_F(FindFileTest, DirectoriesAndReadOnlyHiddenFiles)
{
    std::string path = dir / "secret.txt";
    velktest::WriteBytes(path, "s");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                     FILE_ATTRIBUTE_ARCHIVE));
    Velk::FindFile find;
    ASSERT_TRUE(find.FindFirst(Obrin::AnsiString(path.c_str())));
    // The record uses its own bit values: the system's read-only, hidden and archive bits would
    // give 0x23. Comparing the whole word also shows that the archive bit is dropped.
    EXPECT_EQ(find.GetData().GetAttributes(), 0x14u);
    // FindFirst may be called again on the same object without an explicit FindClose.
    ASSERT_TRUE(find.FindFirst(Obrin::AnsiString((dir / "sub").c_str())));
    EXPECT_TRUE(find.GetData().IsDirectory());
    EXPECT_EQ(find.GetData().GetAttributes() & 0x80u, 0x80u);
}

TEST_F(FindFileTest, DataComparesEveryFieldAndNamesWithCase)
{
    Velk::FindFile find;
    ASSERT_TRUE(find.FindFirst(Obrin::AnsiString((dir / "a.txt").c_str())));
    // This copy keeps the a.txt record when the same search object moves on to b.txt.
    Velk::FindFileData a = find.GetData();
    Velk::FindFileData copy(a);
    EXPECT_TRUE(copy == a);
    EXPECT_FALSE(copy != a);
    ASSERT_TRUE(find.FindFirst(Obrin::AnsiString((dir / "b.txt").c_str())));
    EXPECT_TRUE(find.GetData() != a);
    copy = find.GetData();
    EXPECT_TRUE(copy == find.GetData());
    Velk::FindFileData empty;
    EXPECT_EQ(empty.GetAttributes(), 0u);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_TRUE(empty.GetName().IsEmpty());

    // The second FindFirst form starts from the given data; a failed search
    // leaves it there.
    Velk::FindFile seeded(a);
    EXPECT_TRUE(seeded.GetData() == a);
    // The given data replaces the a.txt record before the search runs, so the failure leaves the
    // empty record and not the earlier one.
    EXPECT_FALSE(seeded.FindFirst(Obrin::AnsiString((dir / "zzz").c_str()), empty));
    EXPECT_TRUE(seeded.GetData() == empty);
}

TEST_F(FindFileTest, TimeBefore1970DoesNotEndTheSearch)
{
    std::string path = dir / "old.txt";
    velktest::WriteBytes(path, "o");
    SYSTEMTIME st = {};
    st.wYear = 1965;
    st.wMonth = 6;
    st.wDay = 15;
    st.wHour = 12;
    FILETIME old;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &old));
    // The right to write attributes is enough for SetFileTime, and the two null times passed to it
    // leave creation and access time unchanged.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, 0, OPEN_EXISTING, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The result is kept so that the handle is closed before the test may skip.
    BOOL set = SetFileTime(h, 0, 0, &old);
    CloseHandle(h);
    if (!set) GTEST_SKIP() << "the file system keeps no time before 1970";
    Velk::FindFile find;
    ASSERT_TRUE(find.FindFirst(Obrin::AnsiString(path.c_str())));
    EXPECT_EQ(Str(find.GetData().GetName()), "old.txt");
    // A time that cannot be presented becomes a default DateTime in the record, so one old file
    // does not stop a search.
    EXPECT_TRUE(find.GetData().GetLastWriteTime() == Obrin::DateTime());
    // The file object itself reports the time it cannot present by raising.
    Velk::File file(Obrin::AnsiString(path.c_str()), Velk::faRead, Velk::fsReadWrite,
                    Velk::fcOpenExisting, 0);
    EXPECT_THROW(file.GetLastWriteTime(), Obrin::Exception);
}

} // namespace
