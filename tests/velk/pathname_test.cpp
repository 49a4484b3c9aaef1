// Splitting paths at backslashes and the questions about the last component.
#include <Velk/PathName.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "exception_expect.h"

namespace {

using velktest::Str;

// A path text, the components it must split into, and the text that joining them gives back.
struct SplitCase {
    const char* text;
    std::vector<std::string> items;
    // Whether the text ended in a backslash, which is kept as a flag and not as an empty
    // component.
    bool trailing;
    const char* joined;
};

// Leading backslashes are dropped and not restored by joining, so a server path loses its first
// two. A run of backslashes separates like a single one, and a forward slash is an ordinary
// character. In the sixth case three backslashes split a from b, and the two at the end only set
// the flag, so the joined text has one in each place.
const SplitCase splitCases[] = {
    {"C:\\Temp\\log.txt", {"C:", "Temp", "log.txt"}, false, "C:\\Temp\\log.txt"},
    {"C:\\Temp\\", {"C:", "Temp"}, true, "C:\\Temp\\"},
    {"\\\\server\\share\\a", {"server", "share", "a"}, false, "server\\share\\a"},
    {"\\dir", {"dir"}, false, "dir"},
    {"a/b\\c", {"a/b", "c"}, false, "a/b\\c"},
    {"a\\\\\\b\\\\", {"a", "b"}, true, "a\\b\\"},
    {"C:\\", {"C:"}, true, "C:\\"},
};

class PathNameSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathNameSplit, ComponentsFlagAndJoin)
{
    const SplitCase& c = GetParam();
    Velk::PathName path{Obrin::AnsiString(c.text)};
    // Stops the test on a wrong count, since GetItem below raises for an index past the end.
    ASSERT_EQ(path.NumItems(), c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(Str(path.GetItem(i)), c.items[i]);
    EXPECT_EQ(path.HasTrailingDelimiter(), c.trailing);
    EXPECT_EQ(Str(path.GetPathName()), c.joined);
    // Old content must be replaced, not added to; the return value is the length of the joined
    // text.
    Obrin::AnsiString out("junk");
    EXPECT_EQ(path.GetPathName(out), std::string(c.joined).size());
    EXPECT_EQ(Str(out), c.joined);
    EXPECT_EQ(Str(static_cast<Obrin::AnsiString>(path)), c.joined);
}

INSTANTIATE_TEST_SUITE_P(All, PathNameSplit, ::testing::ValuesIn(splitCases));

// What the last component must yield. The two extension flags are separate because a name can end
// in a dot and have no text after it.
struct NameCase {
    const char* text;
    bool hasName;
    const char* nameWithout; // GetFileName without extension
    bool hasExt;
    const char* ext;
    // True as soon as the name has a dot, even with nothing behind it, as in "file.".
    bool hasExtention;
};

// The last dot divides name and extension, and only in the last component: the dot in "dir.d" does
// not count. A leading dot is special: ".profile" keeps its whole name, yet "profile" is also its
// extension. A trailing backslash means there is no file name.
const NameCase nameCases[] = {
    {"C:\\Temp\\log.txt", true, "log", true, "txt", true},
    {"C:\\Temp\\", false, "", false, "", false},
    {".profile", true, ".profile", true, "profile", true},
    {"file.", true, "file", false, "", true},
    {"archive.tar.gz", true, "archive.tar", true, "gz", true},
    {"dir.d\\README", true, "README", false, "", false},
    {"", false, "", false, "", false},
};

class PathNameFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PathNameFileName, NameAndExtension)
{
    const NameCase& c = GetParam();
    Velk::PathName path{Obrin::AnsiString(c.text)};
    // GetFileName leaves its output alone when there is no name, unlike GetFileExt below, which
    // empties it.
    Obrin::AnsiString name("unchanged");
    EXPECT_EQ(path.GetFileName(name, false), c.hasName);
    EXPECT_EQ(Str(name), c.hasName ? c.nameWithout : "unchanged");
    Obrin::AnsiString whole("unchanged");
    EXPECT_EQ(path.GetFileName(whole, true), c.hasName);
    // Skipped without a name: an empty path would raise in GetLastItem, and "C:\Temp\" would give
    // the directory Temp.
    if (c.hasName) {
        EXPECT_EQ(Str(whole), Str(path.GetLastItem()));
    }
    Obrin::AnsiString ext("junk");
    EXPECT_EQ(path.GetFileExt(ext), c.hasExt);
    EXPECT_EQ(Str(ext), c.ext);
    EXPECT_EQ(path.HasExtention(), c.hasExtention);
}

INSTANTIATE_TEST_SUITE_P(All, PathNameFileName, ::testing::ValuesIn(nameCases));

TEST(PathName, EmptyTextKeepsTheFlagAndClearDropsIt)
{
    Velk::PathName path{Obrin::AnsiString("C:\\Temp\\")};
    // Assigning empty text removes the components but not the trailing flag, so joining gives a
    // lone backslash. Null text acts the same way; Clear resets both.
    path = "";
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_TRUE(!path);
    EXPECT_TRUE(path.HasTrailingDelimiter());
    EXPECT_EQ(Str(path.GetPathName()), "\\");
    path = static_cast<const char*>(0);
    EXPECT_TRUE(path.HasTrailingDelimiter());
    path.Clear();
    EXPECT_FALSE(path.HasTrailingDelimiter());
    EXPECT_EQ(Str(path.GetPathName()), "");
    // Non-empty text sets the flag anew from its own ending.
    path = Obrin::AnsiString("x\\y");
    EXPECT_TRUE(static_cast<bool>(path));
    EXPECT_FALSE(path.HasTrailingDelimiter());
}

// Only the components are compared, so "C:\A" equals "C:\A\", while a different letter case makes
// two paths unequal.
TEST(PathName, EqualityIgnoresTheFlagButNotCase)
{
    Velk::PathName a{Obrin::AnsiString("C:\\A")};
    Velk::PathName b{Obrin::AnsiString("c:\\a")};
    Velk::PathName c{Obrin::AnsiString("C:\\A\\")};
    Velk::PathName d{Obrin::AnsiString("C:\\A\\B")};
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a == c);
    EXPECT_FALSE(a == d);
    EXPECT_TRUE(a == a);
}

TEST(PathName, EditingComponents)
{
    Velk::PathName path{Obrin::AnsiString("b\\d")};
    // Index 0 gives a, b, d; the index 2 of the next call counts in that new list, which puts c
    // before d.
    path.InsertItem(Obrin::AnsiString("a"), 0);
    path.InsertItem(Obrin::AnsiString("c"), 2);
    path.AddItem(Obrin::AnsiString("e.txt"));
    EXPECT_EQ(Str(path.GetPathName()), "a\\b\\c\\d\\e.txt");
    path.RemoveItem(1);
    path.AddTrailingDelimiter();
    EXPECT_EQ(Str(path.GetPathName()), "a\\c\\d\\e.txt\\");
    path.RemoveTrailingDelimiter();
    EXPECT_EQ(Str(path.GetFirstItem()), "a");
    EXPECT_EQ(Str(path.GetLastItem()), "e.txt");

    Velk::PathName copy(path);
    // The copy has its own components: the original still has four.
    copy.RemoveItem(0);
    EXPECT_EQ(path.NumItems(), 4u);
    copy = path;
    EXPECT_TRUE(copy == path);
}

TEST(PathName, ChecksOfTheComponentList)
{
    Velk::PathName path{Obrin::AnsiString("a\\b")};
    // Inserting works only before an existing component; putting one at the end is the job of
    // AddItem.
    EXPECT_TRUE(FailsCheck([&] { path.InsertItem(Obrin::AnsiString("x"), path.NumItems()); },
                           "Unbounded<Item,StorageManager>::Insert", "before<Length()"));
    // With two components, 2 + 1 <= 2 is false.
    EXPECT_TRUE(FailsCheck([&] { path.RemoveItem(2); }, "Unbounded<Item,StorageManager>::Remove",
                           "at+count<=Length()"));
    EXPECT_TRUE(FailsCheck([&] { path.GetItem(2); }, "Unbounded<Item,StorageManager>::ItemAt",
                           "index<Length()"));
    // The refused calls changed nothing.
    EXPECT_EQ(Str(path.GetPathName()), "a\\b");
    Velk::PathName empty;
    EXPECT_TRUE(FailsCheck([&] { empty.GetLastItem(); }, "Unbounded<Item,StorageManager>::Last",
                           "Length()"));
    EXPECT_TRUE(FailsCheck([&] { empty.GetFirstItem(); }, "Unbounded<Item,StorageManager>::First",
                           "Length()"));
}

} // namespace
