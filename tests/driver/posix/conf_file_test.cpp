// The NAME = VALUE files as the technician's tool changes them: what the
// driver's readers then find, and what of the hand-written file stays.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TavroConfFile.h"
#include "TavroPosixPort.h"

namespace {

// Edits and reads real conf files in a temporary folder made afresh for each test, and compares
// the whole text afterwards. SetUp only names the file inside a tavro subfolder: Write creates
// that folder, and a test that skips Write leaves its creation to SetTavroConfValue. The edited
// file is also handed to LookUpTavroPortsFiles, so an edit is judged by what the lookup makes of
// it as well as by its text. The reason for the latest refusal is left in why_, which the tests
// share with Set.
class ConfFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tavro-conf-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        file_ = dir_ + "/tavro/ports.conf";
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    void Write(const std::string& text)
    {
        ::mkdir((dir_ + "/tavro").c_str(), 0755);
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the next call reads it.
        std::ofstream(file_) << text;
    }
    // A file that does not exist reads as empty text, the same as an empty file.
    std::string Read() const
    {
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A null value asks for removal and is passed on as a null pointer, which is different from
    // setting an empty value.
    bool Set(const std::string& name, const char* value, bool& changed)
    {
        const std::string text = value ? value : "";
        return SetTavroConfValue(file_, name, value ? &text : nullptr, changed, why_);
    }

    std::string dir_, file_, why_;
};

TEST_F(ConfFile, EditsKeepEveryOtherLineAndTheDriverReadsTheResult)
{
    const struct {
        const char* before;
        const char* name;
        const char* value; // nullptr removes
        // True when an entry of that name was already there, whether it is replaced or removed;
        // false when a line is added or a removal finds nothing. A commented-out COM7 does not
        // count as an entry.
        bool changed;
        const char* after;
    } cases[] = {
        // A new file in a folder that is made for it.
        {nullptr, "COM7", "10.0.0.5:4001", false, "COM7 = 10.0.0.5:4001\n"},
        {"# till 3\nCOM3 = /dev/ttyUSB0\n", "COM7", "/dev/ttyS1", false,
         "# till 3\nCOM3 = /dev/ttyUSB0\nCOM7 = /dev/ttyS1\n"},
        // The first line of a name is rewritten where it stands (found
        // without case, as the driver finds it); a later one would only
        // mislead whoever reads the file, and goes.
        {"# a\ncom7 = 1.2.3.4:1 # old\nCOM3 = /dev/ttyS0\nCOM7 = /dev/x\n", "COM7", "/dev/ttyS2",
         true, "# a\nCOM7 = /dev/ttyS2\nCOM3 = /dev/ttyS0\n"},
        {"COM3 = /dev/ttyS0\n  COM7=/dev/x\nnot an entry\n", "COM7", nullptr, true,
         "COM3 = /dev/ttyS0\nnot an entry\n"},
        {"COM3 = /dev/ttyS0\n", "COM7", nullptr, false, "COM3 = /dev/ttyS0\n"},
        {"# COM7 = /dev/x\n", "COM7", "/dev/y", false, "# COM7 = /dev/x\nCOM7 = /dev/y\n"},
    };
    for (const auto& c : cases) {
        // Removing the folder as well as the file makes the case without a "before" text prove
        // that the folder is created.
        std::system(("rm -rf '" + dir_ + "/tavro'").c_str());
        if (c.before) Write(c.before);
        // Starting from the opposite of the expected value makes the check fail if the call never
        // sets the flag.
        bool changed = !c.changed;
        ASSERT_TRUE(Set(c.name, c.value, changed)) << why_;
        EXPECT_EQ(changed, c.changed) << c.after;
        EXPECT_EQ(Read(), c.after);
        TavroLineName name;
        std::string why;
        const TavroPortsLookup found = LookUpTavroPortsFiles({file_}, 7, name, why);
        EXPECT_EQ(found, c.value ? TavroPortsLookup::Mapped : TavroPortsLookup::NotMapped)
            << c.after;
        if (c.value) {
            EXPECT_EQ(name.network ? FormatTavroPortAddress(name.address) : name.device, c.value);
        }
    }
}

TEST_F(ConfFile, WhatTheFileCannotKeepIsRefusedAndNothingIsWritten)
{
    Write("COM3 = /dev/ttyS0\n");
    // Each pair would not read back as written: # starts a comment, a line break would add a
    // second COM3 entry, a leading blank is trimmed, an = in the name splits it too early, and an
    // empty name names nothing.
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"COM7", "/dev/tty#1"},
                                      {"COM7", "/dev/x\nCOM3 = /dev/evil"},
                                      {"COM7", " /dev/x"},
                                      {"CO=M7", "/dev/x"},
                                      {"", "/dev/x"}}) {
        bool changed = true;
        const std::string text = value;
        EXPECT_FALSE(SetTavroConfValue(file_, name, &text, changed, why_)) << value;
        EXPECT_FALSE(changed);
        EXPECT_NE(why_.find("cannot keep"), std::string::npos) << why_;
    }
    EXPECT_EQ(Read(), "COM3 = /dev/ttyS0\n");
}

TEST_F(ConfFile, AFileKeepsItsModeAndAnUnwritableFolderIsAReason)
{
    Write("COM3 = /dev/ttyS0\n");
    // 0600 is tighter than what a newly created file gets under a usual umask, so a rewrite that
    // lost the mode would show.
    ASSERT_EQ(::chmod(file_.c_str(), 0600), 0);
    bool changed = false;
    ASSERT_TRUE(Set("COM4", "/dev/ttyS1", changed)) << why_;
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A folder in the way of the file's own folder: nothing to write into.
    const std::string blocked = dir_ + "/file/ports.conf";
    // A regular file stands where a folder is needed, which fails with ENOTDIR even for root,
    // unlike a folder without write permission.
    std::ofstream(dir_ + "/file") << "";
    const std::string value = "/dev/ttyS1";
    EXPECT_FALSE(SetTavroConfValue(blocked, "COM4", &value, changed, why_));
    EXPECT_NE(why_.find(blocked + ": Not a directory"), std::string::npos) << why_;
}

TEST_F(ConfFile, EntriesAreReadAsTheReadersTakeThem)
{
    Write("# head\nCOM7 = 10.0.0.5:4001 # the converter\n\n  Enabled=1\nno entry here\n");
    std::vector<TavroConfEntry> entries;
    ASSERT_TRUE(ReadTavroConfEntries(file_, entries, why_)) << why_;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].line, 2);
    EXPECT_EQ(entries[0].name, "COM7");
    EXPECT_EQ(entries[0].value, "10.0.0.5:4001");
    EXPECT_EQ(entries[1].line, 4);
    EXPECT_EQ(entries[1].name, "Enabled");
    EXPECT_EQ(entries[1].value, "1");
    // A missing file is a success with no entries, and the two entries still in the vector from
    // the read above must be cleared.
    EXPECT_TRUE(ReadTavroConfEntries(dir_ + "/missing.conf", entries, why_));
    EXPECT_TRUE(entries.empty());
}

} // namespace
