// The profile store on real files: exact bytes written back, where new
// lines go, which lines are refused, and that a refused file is never
// rewritten without its unread part.
#include <Velk/Profile.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "exception_expect.h"

namespace {

using Obrin::AnsiString;
using velktest::Str;

// Ends with a line end, so rewriting it unchanged gives the same bytes.
const char exampleFile[] = "[Main]\r\nPort=2\r\n; baud\r\nSpeed=9600\r\n";

// Gives each test a scratch directory and one settings path in it. The file itself does not exist
// until a test writes it or Open creates it.
class ProfileTest : public ::testing::Test {
protected:
    std::string Path() const { return dir / "settings.ini"; }
    AnsiString Name() const { return AnsiString(Path().c_str()); }
    // Opens for reading and writing without sharing, so a test has to close the profile before it
    // looks at the bytes. The default creation mode makes a missing file; tests for a missing one
    // pass fcOpenExisting.
    bool Open(Velk::Profile& profile, Velk::FileCreation creation = Velk::fcOpenAlways)
    {
        return profile.Open(Name(), Velk::faReadWrite, Velk::fsNone, creation, 0);
    }

    velktest::ScratchDir dir;
};

TEST_F(ProfileTest, ExampleOpensAndIsNotRewrittenWithoutChanges)
{
    // No line end after the last line: a rewrite would add one.
    velktest::WriteBytes(Path(), "[Main]\r\nPort=2\r\n; baud\r\nSpeed=9600");
    Velk::Profile profile;
    ASSERT_TRUE(Open(profile));
    // Section and value names are found whatever their letter case.
    EXPECT_EQ(profile.GetInt(AnsiString("main"), AnsiString("PORT")), 2);
    EXPECT_EQ(profile.GetInt(AnsiString("Main"), AnsiString("Speed")), 9600);
    // Reading leaves the profile unchanged, and an unchanged profile is not written on Close. That
    // is why the missing last line end is still missing below.
    EXPECT_FALSE(profile.IsDirty());
    ASSERT_EQ(profile.GetLines().Length(), 4u);
    // Comments are kept as lines of their own so that a rewrite can restore them. The text is what
    // follows the semicolon, including the blank.
    EXPECT_EQ(profile.GetLines().ItemAt(2).kind, Velk::Profile::lkComment);
    EXPECT_EQ(Str(profile.GetLines().ItemAt(2).text), " baud");
    EXPECT_TRUE(profile.Close());
    EXPECT_EQ(velktest::ReadBytes(Path()), "[Main]\r\nPort=2\r\n; baud\r\nSpeed=9600");
    // Close also drops the lines, so values must be read before it.
    EXPECT_EQ(profile.GetLines().Length(), 0u);
}

// One edit and the exact file it must leave behind.
struct RewriteCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* before; // null: no file
    // Runs on the opened profile and must leave it dirty, since the test checks for that.
    std::function<void(Velk::Profile&)> change;
    const char* after;
};

// New values go to the end of their section but stay ahead of a blank or comment line directly
// before the next header. A new section is put at the end, with a blank line before its header
// even in an empty profile. Rewriting also normalises: text after a header's bracket goes, blanks
// around a value are trimmed unless it is nothing but blanks, and each line ends in CR LF.
// Deleting a section takes its lines up to the next header.
const RewriteCase rewriteCases[] = {
    {"NewValueAtTheEndOfTheLastSection", exampleFile,
     [](Velk::Profile& p) { p.SetValue(AnsiString("Main"), AnsiString("Mode"), 1); },
     "[Main]\r\nPort=2\r\n; baud\r\nSpeed=9600\r\nMode=1\r\n"},
    {"ExistingValueReplacedInPlace", exampleFile,
     [](Velk::Profile& p) {
         // Only the value changes: the file keeps its own spelling "Port", not the "port" used for
         // the lookup.
         p.SetValue(AnsiString("MAIN"), AnsiString("port"), AnsiString("COM3"));
     },
     "[Main]\r\nPort=COM3\r\n; baud\r\nSpeed=9600\r\n"},
    {"NewSectionOnAnEmptyProfile", nullptr,
     [](Velk::Profile& p) { p.CreateSection(AnsiString("New")); }, "\r\n[New]\r\n"},
    {"ValuesGoBeforeTheSeparatorLine", nullptr,
     [](Velk::Profile& p) {
         // Creating both sections first gives blank, [A], blank, [B]. The second blank line
         // belongs to A's range, so x and then y must be placed before it to keep it next to [B].
         p.CreateSection(AnsiString("A"));
         p.CreateSection(AnsiString("B"));
         p.SetValue(AnsiString("A"), AnsiString("x"), 1);
         p.SetValue(AnsiString("A"), AnsiString("y"), 2);
     },
     "\r\n[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\n"},
    {"HeaderFollowedByHeader", "[A]\r\n[B]\r\nk=1\r\n",
     [](Velk::Profile& p) { p.SetValue(AnsiString("A"), AnsiString("n"), AnsiString("v")); },
     "[A]\r\nn=v\r\n[B]\r\nk=1\r\n"},
    {"OneLineBeforeTheNextHeaderStaysThere", "[A]\r\nx=1\r\n;about B\r\n[B]\r\n",
     [](Velk::Profile& p) { p.SetValue(AnsiString("A"), AnsiString("y"), 2); },
     "[A]\r\nx=1\r\ny=2\r\n;about B\r\n[B]\r\n"},
    {"MissingSectionIsCreatedAtTheEnd", exampleFile,
     [](Velk::Profile& p) { p.SetValue(AnsiString("Extra"), AnsiString("On"), -1); },
     "[Main]\r\nPort=2\r\n; baud\r\nSpeed=9600\r\n\r\n[Extra]\r\nOn=-1\r\n"},
    {"TextAfterTheBracketIsDropped", "[Main]x\r\nPort=1\r\n",
     [](Velk::Profile& p) { p.SetValue(AnsiString("Main"), AnsiString("Port"), 2); },
     "[Main]\r\nPort=2\r\n"},
    {"BlankLinesKeptValueBlanksTrimmed",
     "[S]\r\n   \r\n\t \r\nName=  a b  \r\nTab=\tx\r\nOnly=   \r\n",
     [](Velk::Profile& p) { p.SetValue(AnsiString("S"), AnsiString("New"), 1u); },
     "[S]\r\n   \r\n\t \r\nName=a b\r\nTab=\tx\r\nOnly=   \r\nNew=1\r\n"},
    {"ValuesBeforeTheFirstHeaderSurvive", "Loose=1\r\n[S]\r\n",
     [](Velk::Profile& p) { p.SetValue(AnsiString("S"), AnsiString("Loose"), 2); },
     "Loose=1\r\n[S]\r\nLoose=2\r\n"},
    {"DeleteSectionTakesItsCommentsAndBlanks", "[A]\r\nx=1\r\n;c\r\n\r\n[B]\r\ny=2\r\n",
     [](Velk::Profile& p) { p.DeleteSection(AnsiString("a")); }, "[B]\r\ny=2\r\n"},
    {"DeleteLastSection", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n;end\r\n",
     [](Velk::Profile& p) { p.DeleteSection(AnsiString("B")); }, "[A]\r\nx=1\r\n\r\n"},
    {"DeleteValue", exampleFile,
     [](Velk::Profile& p) { p.DeleteValue(AnsiString("Main"), AnsiString("SPEED")); },
     "[Main]\r\nPort=2\r\n; baud\r\n"},
    {"FileIsCutAfterAShorterText", "[Main]\r\nPort=2\r\nLong=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n",
     [](Velk::Profile& p) { p.DeleteValue(AnsiString("Main"), AnsiString("Long")); },
     "[Main]\r\nPort=2\r\n"},
    {"DirtyWithoutChangeStillRewrites", "[Main]x\r\n", [](Velk::Profile& p) { p.SetDirty(true); },
     "[Main]\r\n"},
    {"CROnlyLinesKeepTheirFirstCharacter", "[Main]\rPort=2\rSpeed=3",
     [](Velk::Profile& p) { p.SetValue(AnsiString("Main"), AnsiString("Port"), 5); },
     "[Main]\r\nPort=5\r\nSpeed=3\r\n"},
};

// Joins the scratch file of ProfileTest with one RewriteCase per run.
class ProfileRewrite : public ProfileTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(ProfileRewrite, WritesExactlyTheseBytes)
{
    const RewriteCase& c = GetParam();
    // Without a file, Open creates an empty one and the case starts with no lines.
    if (c.before) velktest::WriteBytes(Path(), c.before);
    Velk::Profile profile;
    ASSERT_TRUE(Open(profile)) << profile.GetError();
    c.change(profile);
    EXPECT_TRUE(profile.IsDirty());
    // The changes reach the file here. Only afterwards can the bytes be read, as the profile held
    // the file without sharing.
    ASSERT_TRUE(profile.Close());
    EXPECT_FALSE(profile.IsDirty());
    EXPECT_EQ(velktest::ReadBytes(Path()), c.after);
}

INSTANTIATE_TEST_SUITE_P(All, ProfileRewrite, ::testing::ValuesIn(rewriteCases),
                         [](const ::testing::TestParamInfo<RewriteCase>& info) {
                             // Shows the case's name in the test list in place of an index.
                             return info.param.name;
                         });

TEST_F(ProfileTest, NulBytesSurviveARewrite)
{
    // The length is given because the text would otherwise stop at the zero byte. It adds up as 5
    // for the header, 6 for the comment and 5 for the value, each with CR LF.
    const std::string before("[M]\r\n;a\0b\r\nk=1\r\n", 16);
    velktest::WriteBytes(Path(), before);
    Velk::Profile profile;
    ASSERT_TRUE(Open(profile));
    profile.SetValue(AnsiString("M"), AnsiString("k"), 2);
    ASSERT_TRUE(profile.Close());
    EXPECT_EQ(velktest::ReadBytes(Path()), std::string("[M]\r\n;a\0b\r\nk=2\r\n", 16));
}

TEST_F(ProfileTest, LongLinesCrossTheReadBlocks)
{
    // CR as the 128th byte of a block, with its LF in the next one, and a
    // value longer than two blocks.
    std::string first = "[S]\r\nv=" + std::string(120, 'a'); // 5 + 122 bytes, CR at offset 127
    // 302 bytes with its name, more than two blocks of 128, so the line has to be put together
    // from several reads.
    std::string second = "w=" + std::string(300, 'b');
    velktest::WriteBytes(Path(), first + "\r\n" + second + "\r\nx=1\r\n");
    Velk::Profile profile;
    ASSERT_TRUE(Open(profile));
    // A line end split between two blocks must neither cut the value nor leave a CR in it.
    EXPECT_EQ(Str(profile.GetString(AnsiString("S"), AnsiString("v"))), std::string(120, 'a'));
    EXPECT_EQ(Str(profile.GetString(AnsiString("S"), AnsiString("w"))), std::string(300, 'b'));
    EXPECT_EQ(profile.GetInt(AnsiString("S"), AnsiString("x")), 1);
    // Header, v, w and x: the split CR LF did not add an empty line.
    EXPECT_EQ(profile.GetLines().Length(), 4u);
}

// Lines that do not parse, each in the middle of a file with more after it.
const char* const refusedLines[] = {
    "  Port=2", "1st=2",   "#x",     "[Main] ",   "[ Main]", "[Main",          "Port",
    "[]",       "[Ma=in]", "a(b)=1", "[Main]\tx", "=1",      "[Main]\nPort=2", // a lone LF: the file is not in CR LF form
};

class ProfileRefusedLine : public ProfileTest, public ::testing::WithParamInterface<const char*> {};

// A line that cannot be parsed fails the whole Open. If the lines before it were kept and written
// back, the rest of the file would be lost, so the profile ends up with no lines and no file
// handle.
TEST_P(ProfileRefusedLine, OpenFailsAndTheFileIsNeverRewrittenShort)
{
    // The refused line has good lines on both sides, so both the part already read and the part
    // not yet read are at stake.
    const std::string before =
        std::string("[Top]\r\nA=1\r\n") + GetParam() + "\r\n[Rest]\r\nB=2\r\n";
    velktest::WriteBytes(Path(), before);
    Velk::Profile profile;
    EXPECT_FALSE(Open(profile));
    EXPECT_EQ(profile.GetError(), static_cast<unsigned long>(ERROR_INVALID_DATA));
    // Nothing of the partial load is kept to be written back.
    EXPECT_FALSE(profile.HasSection(AnsiString("Top")));
    EXPECT_EQ(profile.GetLines().Length(), 0u);
    EXPECT_FALSE(profile.GetFile().IsValid());
    // Editing still works in memory and makes the profile dirty, but there is no file to receive
    // it.
    profile.SetValue(AnsiString("Top"), AnsiString("A"), 5);
    EXPECT_FALSE(profile.Close());
    EXPECT_EQ(profile.GetError(), static_cast<unsigned long>(ERROR_INVALID_HANDLE));
    // A failed Close keeps the change pending and does not pretend it was saved.
    EXPECT_TRUE(profile.IsDirty());
    EXPECT_EQ(velktest::ReadBytes(Path()), before);
    // The file is not locked either: another profile can be opened... and
    // refuses the same way.
    Velk::Profile other;
    // The error would be a sharing violation if the first profile still held the file, but Open
    // fails in either case.
    EXPECT_FALSE(Open(other));
}

INSTANTIATE_TEST_SUITE_P(All, ProfileRefusedLine, ::testing::ValuesIn(refusedLines));

TEST_F(ProfileTest, RefusedProfileDestroyedWithChangesLeavesTheFile)
{
    const std::string before = "[A]\r\nx=1\r\n#bad\r\n[B]\r\ny=2\r\n";
    velktest::WriteBytes(Path(), before);
    {
        Velk::Profile profile;
        EXPECT_FALSE(Open(profile));
        // Leaves the profile dirty as the block ends, so the destructor meets changes that have no
        // file to go to.
        profile.SetValue(AnsiString("A"), AnsiString("x"), 9);
    }
    EXPECT_EQ(velktest::ReadBytes(Path()), before);
}

TEST_F(ProfileTest, PendingChangesWithoutAFileBlockTheNextOpen)
{
    velktest::WriteBytes(Path(), exampleFile);
    Velk::Profile profile;
    // Changes the profile before it has a file. Open would replace these lines and has nowhere to
    // save them first, so it refuses and keeps them.
    profile.CreateSection(AnsiString("Mem"));
    EXPECT_FALSE(Open(profile));
    EXPECT_EQ(profile.GetError(), static_cast<unsigned long>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(profile.HasSection(AnsiString("Mem")));
    // Clearing the flag is how a caller gives up pending changes; the next Open then discards the
    // lines.
    profile.SetDirty(false);
    ASSERT_TRUE(Open(profile));
    EXPECT_FALSE(profile.HasSection(AnsiString("Mem")));
    EXPECT_TRUE(profile.HasSection(AnsiString("Main")));
}

TEST_F(ProfileTest, OpeningAnotherFileWritesBackTheChangedOne)
{
    velktest::WriteBytes(Path(), exampleFile);
    const std::string second = dir / "second.ini";
    velktest::WriteBytes(second, "[Other]\r\nk=v\r\n");
    Velk::Profile profile;
    ASSERT_TRUE(Open(profile));
    profile.SetValue(AnsiString("Main"), AnsiString("Port"), 7);
    // Opening while another file is open closes that one first and writes its changes. Both the
    // write and the new load must succeed for this to return true.
    ASSERT_TRUE(profile.Open(AnsiString(second.c_str()), Velk::faReadWrite, Velk::fsNone,
                             Velk::fcOpenExisting, 0));
    EXPECT_FALSE(profile.IsDirty());
    // Readable now, because the first file is no longer held.
    EXPECT_EQ(velktest::ReadBytes(Path()), "[Main]\r\nPort=7\r\n; baud\r\nSpeed=9600\r\n");
    EXPECT_FALSE(profile.HasSection(AnsiString("Main")));
    EXPECT_EQ(Str(profile.GetString(AnsiString("other"), AnsiString("K"))), "v");
    EXPECT_TRUE(profile.Close());
    // The second file was not changed, so its bytes are as before.
    EXPECT_EQ(velktest::ReadBytes(second), "[Other]\r\nk=v\r\n");
}

TEST_F(ProfileTest, MissingFileAndConstructorCheck)
{
    Velk::Profile profile;
    // fcOpenExisting does not create the file, so the system's error comes back through GetError.
    EXPECT_FALSE(Open(profile, Velk::fcOpenExisting));
    EXPECT_EQ(profile.GetError(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    // The constructor raises where Open would return false.
    EXPECT_TRUE(FailsCheck(
        [&] { Velk::Profile p(Name(), Velk::faReadWrite, Velk::fsNone, Velk::fcOpenExisting, 0); },
        "Profile::Profile", "Open(fileName, access, share, creation, fileFlags)"));
    velktest::WriteBytes(Path(), exampleFile);
    // Access for reading only is enough to load the lines.
    Velk::Profile opened(Name(), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting, 0);
    EXPECT_TRUE(opened.HasValue(AnsiString("Main"), AnsiString("Speed")));
}

TEST_F(ProfileTest, TheFileStaysOpenWithTheChosenSharing)
{
    velktest::WriteBytes(Path(), exampleFile);
    Velk::Profile profile;
    ASSERT_TRUE(Open(profile));
    Velk::File other;
    // The second opener offers full sharing and is still refused: what counts is that the profile
    // opened the file with fsNone.
    EXPECT_FALSE(other.Create(Name(), Velk::faRead, Velk::fsReadWrite, Velk::fcOpenExisting, 0));
    EXPECT_EQ(other.GetError(), static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
    // Only Close lets go of the file; the profile does not drop it after loading.
    profile.Close();
    EXPECT_TRUE(other.Create(Name(), Velk::faRead, Velk::fsReadWrite, Velk::fcOpenExisting, 0));
}

TEST_F(ProfileTest, ReadOnlyProfileRaisesTheWriteCheckAndKeepsTheFile)
{
    velktest::WriteBytes(Path(), exampleFile);
    Velk::Profile profile(Name(), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting, 0);
    // Read access does not stop an edit, since it touches only the lines in memory. The trouble
    // comes on Close, where writing fails and raises.
    profile.SetValue(AnsiString("Main"), AnsiString("Port"), 3);
    EXPECT_TRUE(FailsCheck([&] { profile.Close(); }, "File::Write",
                           "::WriteFile(GetHandle(), data, size, &written, 0)"));
    // The flag and the lines survive the failed write, so the caller can still read the new value
    // or decide what to do with it.
    EXPECT_TRUE(profile.IsDirty());
    EXPECT_EQ(profile.GetInt(AnsiString("Main"), AnsiString("Port")), 3);
    // Without this the next Close would try to write and raise again.
    profile.SetDirty(false);
    EXPECT_TRUE(profile.Close());
    EXPECT_EQ(velktest::ReadBytes(Path()), exampleFile);
}

TEST_F(ProfileTest, CyrillicNamesMatchWithoutCase)
{
    // [Порт] / имя=1 in Windows-1251, looked up as ПОРТ / ИМЯ.
    velktest::WriteBytes(Path(), "[\xCF\xEE\xF0\xF2]\r\n\xE8\xEC\xFF=1\r\n");
    Velk::Profile profile;
    ASSERT_TRUE(Open(profile));
    // In this code page the upper-case form of each of these letters lies 0x20 lower, for example
    // 0xEE and 0xCE, so folding ASCII letters alone would not find them.
    EXPECT_EQ(profile.GetInt(AnsiString("\xCF\xCE\xD0\xD2"), AnsiString("\xC8\xCC\xDF")), 1);
    // The duplicate check ignores case in the same way, so a lower-case first letter does not make
    // a new section.
    EXPECT_TRUE(FailsCheck([&] { profile.CreateSection(AnsiString("\xEF\xEE\xF0\xF2")); },
                           "Profile::CreateSection", "!HasSection(secName)"));
}

TEST_F(ProfileTest, NamesAreNotTrimmed)
{
    velktest::WriteBytes(Path(), "[S]\r\nkey = value\r\n");
    Velk::Profile profile;
    ASSERT_TRUE(Open(profile));
    // The name is the text up to the equals sign, here "key" with a blank behind it, so the bare
    // word does not match. The blank after the sign belongs to the value and is trimmed.
    EXPECT_FALSE(profile.HasValue(AnsiString("S"), AnsiString("key")));
    EXPECT_TRUE(profile.HasValue(AnsiString("S"), AnsiString("KEY ")));
    EXPECT_EQ(Str(profile.GetString(AnsiString("S"), AnsiString("key "))), "value");
}

// A value line as it stands in the file and the text GetString must give for it.
struct ReadCase {
    const char* line;
    const char* text;
};

// Only blanks are trimmed: a tab stays, and in the third case just the blank at the end goes. A
// value made only of blanks is kept whole. The first equals sign ends the name, so later ones and
// semicolons are part of the value.
const ReadCase readCases[] = {
    {"Name=   ", "   "},     {"Name=  a b  ", "a b"}, {"Name=\tx ", "\tx"},
    {"Name=a=b;c", "a=b;c"}, {"Name=", ""},           {"NAME=x", "x"},
};

TEST_F(ProfileTest, ValueTexts)
{
    for (const ReadCase& c : readCases) {
        // Writing works on each turn because the profile of the turn before has been destroyed and
        // has let go of the file.
        velktest::WriteBytes(Path(), std::string("[S]\r\n") + c.line + "\r\n");
        Velk::Profile profile;
        ASSERT_TRUE(Open(profile)) << c.line;
        AnsiString out("junk");
        EXPECT_TRUE(profile.GetString(AnsiString("s"), AnsiString("name"), out)) << c.line;
        EXPECT_EQ(Str(out), c.text) << c.line;
        // A missing value returns false and empties the output, which still holds the text just
        // read.
        EXPECT_FALSE(profile.GetString(AnsiString("s"), AnsiString("other"), out));
        EXPECT_TRUE(out.IsEmpty());
        EXPECT_TRUE(profile.GetString(AnsiString("none"), AnsiString("name")).IsEmpty());
    }
}

TEST_F(ProfileTest, NumbersAndTheirConversionChecks)
{
    velktest::WriteBytes(Path(), "[S]\r\nPort=12x\r\nEmpty=\r\nNeg=-7\r\nReal=2,5\r\n");
    Velk::Profile profile;
    ASSERT_TRUE(Open(profile));
    // "12x" fails at the x: a number followed by other text raises and is not read as 12.
    EXPECT_TRUE(FailsCheck([&] { profile.GetInt(AnsiString("S"), AnsiString("Port")); },
                           "AnsiString::ToInt", "IsDigit(c)"));
    // A value that is present but empty raises as well, since it has no digit.
    EXPECT_TRUE(FailsCheck([&] { profile.GetInt(AnsiString("S"), AnsiString("Empty")); },
                           "AnsiString::ToInt", "i<count"));
    EXPECT_TRUE(FailsCheck([&] { profile.GetDouble(AnsiString("S"), AnsiString("Port")); },
                           "AnsiString::ToDouble", "!*endptr"));
    // A missing value or section reads as 0 without raising, so 0 alone does not tell whether the
    // entry exists; HasValue does.
    EXPECT_EQ(profile.GetInt(AnsiString("S"), AnsiString("Missing")), 0);
    EXPECT_EQ(profile.GetInt(AnsiString("Missing"), AnsiString("Port")), 0);
    EXPECT_EQ(profile.GetDouble(AnsiString("S"), AnsiString("Missing")), 0.0);
    EXPECT_EQ(profile.GetLong(AnsiString("S"), AnsiString("Neg")), -7);
    // A negative text is accepted and wraps in 32 bits: 4294967296 - 7 = 4294967289.
    EXPECT_EQ(profile.GetUInt(AnsiString("S"), AnsiString("Neg")), 4294967289u);
    EXPECT_EQ(profile.GetULong(AnsiString("S"), AnsiString("Neg")), 4294967289ul);
    // The text is read with the decimal comma of the user's locale, so this test depends on that
    // setting.
    EXPECT_DOUBLE_EQ(profile.GetDouble(AnsiString("S"), AnsiString("Real")), 2.5);

    profile.SetValue(AnsiString("S"), AnsiString("Max"), 4294967295u);
    EXPECT_EQ(Str(profile.GetString(AnsiString("S"), AnsiString("Max"))), "4294967295");
    EXPECT_EQ(profile.GetUInt(AnsiString("S"), AnsiString("Max")), 4294967295u);
    profile.SetValue(AnsiString("S"), AnsiString("MaxL"), 4294967295ul);
    EXPECT_EQ(profile.GetULong(AnsiString("S"), AnsiString("MaxL")), 4294967295ul);
    // Written as a difference because 2147483648 does not fit in a long and so cannot be negated
    // as a literal.
    profile.SetValue(AnsiString("S"), AnsiString("Min"), -2147483647L - 1);
    EXPECT_EQ(Str(profile.GetString(AnsiString("S"), AnsiString("Min"))), "-2147483648");
    profile.SetValue(AnsiString("S"), AnsiString("Half"), 0.5);
    // The user locale's separator (a comma here).
    EXPECT_EQ(Str(profile.GetString(AnsiString("S"), AnsiString("Half"))), "0,5");
    EXPECT_DOUBLE_EQ(profile.GetDouble(AnsiString("S"), AnsiString("Half")), 0.5);
}

TEST_F(ProfileTest, SectionIteration)
{
    velktest::WriteBytes(Path(),
                         "Loose=1\r\n;c\r\n[One]\r\na=1\r\n\r\n[Two]\r\n[Three]\r\nb=2\r\n");
    Velk::Profile profile;
    ASSERT_TRUE(Open(profile));
    std::vector<std::string> sections;
    // Empty starts the iteration. Each call takes the last section name as its position and puts
    // the next one in its place, in file order.
    AnsiString section;
    while (profile.NextSection(section)) sections.push_back(Str(section));
    EXPECT_EQ(sections, (std::vector<std::string>{"One", "Two", "Three"}));
    // The end leaves the name empty, so the same variable would start again from the first
    // section.
    EXPECT_TRUE(section.IsEmpty());
    AnsiString unknown("Nope");
    // A name that is not in the profile ends the iteration and does not restart it.
    EXPECT_FALSE(profile.NextSection(unknown));
    EXPECT_TRUE(unknown.IsEmpty());
}

TEST_F(ProfileTest, ValueIteration)
{
    velktest::WriteBytes(
        Path(), "[One]\r\na=1\r\n;skip\r\n\r\nb=2\r\nc=3\r\n[Two]\r\nd=4\r\n[Empty]\r\n;x\r\n");
    Velk::Profile profile;
    ASSERT_TRUE(Open(profile));
    // Collects the names NextValue gives for one section, starting with an empty name as above.
    auto list = [&](const char* sectionName) {
        std::vector<std::string> names;
        AnsiString name;
        while (profile.NextValue(AnsiString(sectionName), name)) names.push_back(Str(name));
        // Running out empties the name, also when the section is missing or has no values.
        EXPECT_TRUE(name.IsEmpty());
        return names;
    };
    // The comment and the blank line between a and b are passed over, and the next header ends the
    // list.
    EXPECT_EQ(list("one"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list("Two"), (std::vector<std::string>{"d"}));
    EXPECT_EQ(list("Empty"), std::vector<std::string>{});
    EXPECT_EQ(list("Missing"), std::vector<std::string>{});
    // An empty section name reaches only the first value of the first section.
    EXPECT_EQ(list(""), (std::vector<std::string>{"a"}));
}

TEST_F(ProfileTest, SectionChecks)
{
    Velk::Profile profile;
    // Adds two lines, the blank one and the header; two sections therefore make the four lines
    // counted below.
    profile.CreateSection(AnsiString("Main"));
    EXPECT_TRUE(FailsCheck([&] { profile.CreateSection(AnsiString("MAIN")); },
                           "Profile::CreateSection", "!HasSection(secName)"));
    // A section name may begin with a digit, which a value name may not.
    profile.CreateSection(AnsiString("1abc"));
    EXPECT_TRUE(profile.HasSection(AnsiString("1ABC")));
    EXPECT_TRUE(FailsCheck([&] { profile.CreateSection(AnsiString("a=b")); },
                           "Profile::CreateSection", "ValidateName(sectionName, true)"));
    // Deleting something that is not there raises, unlike reading it.
    EXPECT_TRUE(FailsCheck([&] { profile.DeleteSection(AnsiString("none")); },
                           "Profile::DeleteSection", "index!=-1"));
    EXPECT_TRUE(FailsCheck([&] { profile.DeleteValue(AnsiString("Main"), AnsiString("none")); },
                           "Profile::DeleteValue", "index!=-1"));
    EXPECT_TRUE(FailsCheck([&] { profile.DeleteValue(AnsiString("none"), AnsiString("x")); },
                           "Profile::DeleteValue", "index!=-1"));
    EXPECT_EQ(profile.GetLines().Length(), 4u);
    // Finding an existing section under another spelling must not add one.
    profile.QuerySection(AnsiString("main"));
    EXPECT_EQ(profile.GetLines().Length(), 4u);
    // These sections have no file to go to, so the changes are given up before the profile is
    // destroyed.
    profile.SetDirty(false);
}

// The value name is checked first. If the section were created before the refusal, a failed call
// would leave an empty section behind and a dirty profile.
TEST_F(ProfileTest, ValueNameCheckComesBeforeTheSectionIsCreated)
{
    Velk::Profile profile;
    EXPECT_TRUE(FailsCheck([&] { profile.SetValue(AnsiString("New"), AnsiString("1abc"), 1); },
                           "Profile::QuerySetting", "ValidateName(valueName)"));
    EXPECT_FALSE(profile.HasSection(AnsiString("New")));
    EXPECT_FALSE(profile.IsDirty());
    // Here the value name is good, so the call gets as far as creating the section, and that is
    // where the bad name is refused.
    EXPECT_TRUE(FailsCheck([&] { profile.SetValue(AnsiString("[bad]"), AnsiString("ok"), 1); },
                           "Profile::CreateSection", "ValidateName(sectionName, true)"));
}

TEST_F(ProfileTest, LineBreaksInNamesAndTextsAreRefused)
{
    // Each would write lines that read back as something else: here an
    // extra section with a value of its own.
    velktest::WriteBytes(Path(), exampleFile);
    Velk::Profile profile;
    ASSERT_TRUE(Open(profile));
    EXPECT_TRUE(FailsCheck(
        [&] {
            // Written as it stands, this would end the Port line and read back as a section Admin
            // with Pin=0.
            profile.SetValue(AnsiString("Main"), AnsiString("Port"),
                             AnsiString("2\r\n[Admin]\r\nPin=0"));
        },
        "Profile::SetValue", "!HasLineBreak(value)"));
    // The value is refused before the missing section New is created; the check after these calls
    // relies on that.
    EXPECT_TRUE(FailsCheck(
        [&] { profile.SetValue(AnsiString("New"), AnsiString("Port"), AnsiString("a\nb")); },
        "Profile::SetValue", "!HasLineBreak(value)"));
    EXPECT_TRUE(FailsCheck([&] { profile.SetValue(AnsiString("New"), AnsiString("a\rb"), 1); },
                           "Profile::QuerySetting", "!HasLineBreak(valueName)"));
    EXPECT_TRUE(FailsCheck([&] { profile.CreateSection(AnsiString("A\r\nB")); },
                           "Profile::CreateSection", "!HasLineBreak(sectionName)"));
    // A line break in the section name is found only when the section has to be created, hence the
    // different function name.
    EXPECT_TRUE(FailsCheck([&] { profile.SetValue(AnsiString("A\nB"), AnsiString("k"), 1); },
                           "Profile::CreateSection", "!HasLineBreak(sectionName)"));
    // None of the refused calls left a trace, so Close has nothing to write and the file keeps its
    // bytes.
    EXPECT_FALSE(profile.IsDirty());
    EXPECT_FALSE(profile.HasSection(AnsiString("New")));
    EXPECT_EQ(profile.GetInt(AnsiString("Main"), AnsiString("Port")), 2);
    EXPECT_TRUE(profile.Close());
    EXPECT_EQ(velktest::ReadBytes(Path()), exampleFile);
}

// A name and whether it is accepted for a section and for a value.
struct NameCase {
    const char* name;
    bool asSection;
    bool asValue;
};

// The first character decides between the two uses: a letter suits both, a digit only a section,
// and a blank or an underscore neither. After it blanks, semicolons, dots, hyphens and underscores
// are allowed, while brackets, braces, slashes, quotes, the comma, the bar, the equals sign and
// the tab are refused. The control character 1 passes, so not every unprintable character is
// excluded.
const NameCase nameCases[] = {
    {"Port", true, true},      {"1abc", true, false},
    {"", false, false},        {" x", false, false},
    {"a b", true, true},       {"a\x01z", true, true},
    {"a=b", false, false},     {"a[b", false, false},
    {"a]b", false, false},     {"a(b", false, false},
    {"a)b", false, false},     {"a|b", false, false},
    {"a\\b", false, false},    {"a/b", false, false},
    {"a{b", false, false},     {"a}b", false, false},
    {"a,b", false, false},     {"a'b", false, false},
    {"a\"b", false, false},    {"a\tb", false, false},
    {"a;b.c-d_e", true, true}, {"\xCF\xEE\xF0\xF2", true, true}, // Порт: Cyrillic letters count
    {"_x", false, false},      {"9", true, false},
};

TEST(ProfileNames, ValidateName)
{
    for (const NameCase& c : nameCases) {
        // The flag asks for the section rule; the next line puts the same name to the stricter
        // value rule.
        EXPECT_EQ(Velk::Profile::ValidateName(AnsiString(c.name), true), c.asSection) << c.name;
        EXPECT_EQ(Velk::Profile::ValidateName(AnsiString(c.name), false), c.asValue) << c.name;
    }
}

// One line of a file and the parts it must be taken apart into.
struct ParseCase {
    const char* line;
    // lkInvalid also stands for the case where ParseLine must return false.
    unsigned char kind;
    const char* name;
    const char* text;
};

// Blank lines count as text and keep their characters, so a rewrite can reproduce them. Text after
// a header's closing bracket is not stored, which is why it is gone after a rewrite. Only the
// first semicolon marks a comment: ";; two" keeps the second one in its text. Refused lines leave
// name and text empty.
const ParseCase parseCases[] = {
    {"", Velk::Profile::lkText, "", ""},
    {" \t ", Velk::Profile::lkText, "", " \t "},
    {"[Main]", Velk::Profile::lkSection, "Main", ""},
    {"[Main]x;y", Velk::Profile::lkSection, "Main", ""},
    {"[9]", Velk::Profile::lkSection, "9", ""},
    {";", Velk::Profile::lkComment, "", ""},
    {";; two", Velk::Profile::lkComment, "", "; two"},
    {"k=v", Velk::Profile::lkValue, "k", "v"},
    {"\xC8\xEC\xFF=1", Velk::Profile::lkValue, "\xC8\xEC\xFF", "1"},
    {"#x", Velk::Profile::lkInvalid, "", ""},
    {"[Main", Velk::Profile::lkInvalid, "", ""},
};

TEST(ProfileLines, ParseAndFormat)
{
    for (const ParseCase& c : parseCases) {
        // A new line object for each case, so nothing from the one before can show through.
        Velk::Profile::ProfileString line;
        EXPECT_EQ(Velk::Profile::ParseLine(AnsiString(c.line), line),
                  c.kind != Velk::Profile::lkInvalid)
            << c.line;
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(Str(line.name), c.name) << c.line;
        EXPECT_EQ(Str(line.text), c.text) << c.line;
    }
    Velk::Profile::ProfileString value;
    value.kind = Velk::Profile::lkValue;
    // The blank at the end of the name must be written as it is, or the name would no longer match
    // when the file is read again. Formatting adds none of its own round the equals sign.
    value.name = "key ";
    value.text = "x";
    EXPECT_EQ(Str(Velk::Profile::FormatLine(value)), "key =x");
}

} // namespace
