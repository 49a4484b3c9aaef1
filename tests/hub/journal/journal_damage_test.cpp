// A damaged or missing journal: refused at start, repaired on demand.

#include <filesystem>
#include <fstream>
#include <random>

#include "journal_fixture.h"

namespace TavroHub {
namespace {

namespace fs = std::filesystem;

// The helpers are public because the damage lambdas in the first test reach them through a
// JournalDamageTest reference.
class JournalDamageTest : public JournalFolder {
public:
    // A journal of `count` closed records and one pending, closed cleanly
    // (its write-ahead log folded into the file).
    void Fill(int count, bool inFlight = true)
    {
        // Destroyed when Fill returns, so no journal is open while a test damages or repairs the
        // file.
        Journal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
        for (int i = 0; i < count; ++i) {
            JournalEntry e = Entry("k" + std::to_string(i), "closed");
            // The 200 characters give each record bulk, so that a scribble in the middle of a
            // large journal hits records and leaves others on both sides.
            e.request = std::string(200, 'a' + i % 26);
            ASSERT_TRUE(journal.Write(e));
        }
        if (inFlight) {
            ASSERT_TRUE(journal.Write(Entry("in-flight", "pending")));
        }
    }

    void Scribble(std::uintmax_t offset, std::size_t bytes)
    {
        // Opening for both reading and writing keeps the existing contents; writing alone would
        // empty the file first. It also needs the file to exist already.
        std::fstream file(Db(), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(offset));
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        std::mt19937 random(7);
        for (std::size_t i = 0; i < bytes; ++i) file.put(static_cast<char>(random()));
    }

    std::string OpenError()
    {
        Journal journal;
        std::string error;
        EXPECT_FALSE(journal.Open(folder, 30, error));
        return error;
    }
};

TEST_F(JournalDamageTest, ADamagedOrMissingJournalIsRefusedNamingWhatToDo)
{
    const struct {
        const char* name;
        std::function<void(JournalDamageTest&)> damage;
        const char* says;
    } cases[] = {
        {"replaced by random bytes",
         [](JournalDamageTest& t) {
             // The size is taken before the file goes, so the junk is as long as the journal was.
             // The empty file is made first because Scribble cannot create one.
             const auto size = fs::file_size(t.Db());
             fs::remove(t.Db());
             t.WriteFile(t.Db(), "");
             t.Scribble(0, static_cast<std::size_t>(size));
         },
         "--repair-journal"},
        {"file deleted", [](JournalDamageTest& t) { fs::remove(t.Db()); }, "is gone"},
        {"folder deleted", [](JournalDamageTest& t) { fs::remove_all(t.folder); }, "is gone"},
    };
    for (const auto& c : cases) {
        // Each row starts from nothing, since the row before may have left junk or removed the
        // journal's folder.
        fs::remove_all(root);
        fs::create_directories(root);
        Fill(300);
        c.damage(*this);
        const std::string error = OpenError();
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        // A missing file passes and so does a damaged one; only an empty file fails, as it would
        // mean that the refused start had put a new, blank journal in place of the lost one.
        EXPECT_FALSE(fs::exists(Db()) && fs::file_size(Db()) == 0) << c.name;
    }
}

TEST_F(JournalDamageTest, DamagedPagesFoundByTheCheckStopTheJournalTakingRecords)
{
    // Nothing pending: the start reads only the first pages and the empty
    // index of the unsettled records, far from the damage.
    Fill(2000, false);
    // Overwrites 12288 bytes from the middle of the file on.
    Scribble(fs::file_size(Db()) / 2, 3 * 4096);
    Journal journal;
    std::string error;
    // The start does not read every page; the check beside it does.
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    // The check runs beside the start, so its result has to be waited for before Fault is read or
    // a write is tried; earlier, the damage might not have been found yet.
    std::string found;
    EXPECT_FALSE(journal.WaitForCheck(found));
    EXPECT_FALSE(found.empty());
    EXPECT_EQ(journal.Fault(), JournalFault::damaged);
    EXPECT_FALSE(journal.Write(Entry("new", "pending")));
    EXPECT_FALSE(journal.Find("new"));
}

TEST_F(JournalDamageTest, ASoundJournalPassesTheCheck)
{
    Fill(50);
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    std::string found;
    EXPECT_TRUE(journal.WaitForCheck(found)) << found;
    // The counterpart of the damaged case: once the check has passed, records are still taken.
    EXPECT_TRUE(journal.Write(Entry("new", "pending")));
}

TEST_F(JournalDamageTest, RepairKeepsTheDamagedFileAndRebuildsWhatCanBeRead)
{
    Fill(2000);
    // The middle is hit again, 16384 bytes this time, so k0 and k1999, written first and near the
    // end, should both survive.
    Scribble(fs::file_size(Db()) / 2, 4 * 4096);
    std::vector<std::string> said;
    std::string error;
    ASSERT_TRUE(RepairJournal(folder, said, error)) << error;
    std::string text;
    for (const std::string& line : said) text += line + "\n";
    EXPECT_NE(text.find("kept the damaged journal as"), std::string::npos) << text;
    EXPECT_NE(text.find("unreadable stretches"), std::string::npos) << text;
    EXPECT_NE(text.find("in-flight (register front)"), std::string::npos) << text;
    int damagedFiles = 0;
    // A find result of 0 means the name begins with the prefix; each such file adds one, and the
    // repair must leave exactly one.
    for (const auto& item : fs::directory_iterator(folder))
        damagedFiles += item.path().filename().string().find("journal.db.damaged-") == 0;
    EXPECT_EQ(damagedFiles, 1) << text;

    Journal journal;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error << "\n" << text;
    EXPECT_TRUE(journal.Find("k0")) << "records before the damage are read";
    EXPECT_TRUE(journal.Find("k1999")) << "records after the damage are read";
    ASSERT_TRUE(journal.Find("in-flight"));
    // The record was written as pending; after the repair and the start it counts as a operation
    // whose outcome is not known.
    EXPECT_EQ(journal.Find("in-flight")->state, "unknown");
    EXPECT_EQ(journal.Unsettled("front").size(), 1u);
    int kept = 0;
    JournalQuery all;
    // Set far above the 2001 records that Fill wrote, so that the limit cannot be what keeps the
    // count down.
    all.limit = 100000;
    ASSERT_TRUE(journal.Scan(all, [&](const JournalEntry&) { return ++kept, true; }));
    // Of 2001 records, 2000 closed and one in flight, more than 1000 must survive, but not all: a
    // full count would mean the scribble had missed them.
    EXPECT_GT(kept, 1000);
    EXPECT_LT(kept, 2001) << "the overwritten pages held records";
    // Numbers go on past every one the damaged file had given.
    const long long last = journal.Find("in-flight")->seq;
    ASSERT_TRUE(journal.Write(Entry("after", "pending")));
    EXPECT_GT(journal.Find("after")->seq, last);
}

TEST_F(JournalDamageTest, RepairOfRandomBytesStartsEmptyAndSaysAllIsLost)
{
    Fill(10);
    const auto size = fs::file_size(Db());
    // Every byte becomes the same, at the old length, so nothing of the journal's structure is
    // left to read.
    WriteFile(Db(), std::string(static_cast<std::size_t>(size), '\x5a'));
    std::vector<std::string> said;
    std::string error;
    ASSERT_TRUE(RepairJournal(folder, said, error)) << error;
    std::string text;
    for (const std::string& line : said) text += line + "\n";
    EXPECT_NE(text.find("could not be read as a journal at all"), std::string::npos) << text;
    EXPECT_NE(text.find("go on from 1000001"), std::string::npos) << text;
    Journal journal;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    EXPECT_FALSE(journal.Find("k0"));
    ASSERT_TRUE(journal.Write(Entry("new", "pending")));
    // With no old number readable, numbering cannot go on from the last one, so it starts above a
    // million instead.
    EXPECT_GT(journal.Find("new")->seq, 1000000);
}

TEST_F(JournalDamageTest, RepairLeavesASoundJournalAloneAndCannotConjureAMissingOne)
{
    Fill(5);
    std::vector<std::string> said;
    std::string error;
    ASSERT_TRUE(RepairJournal(folder, said, error)) << error;
    // A sound journal gives a single line, without the account of kept files and losses that a
    // real repair gives.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("nothing was changed"), std::string::npos) << said[0];
    fs::remove(Db());
    said.clear();
    EXPECT_FALSE(RepairJournal(folder, said, error));
    EXPECT_NE(error.find("is gone"), std::string::npos) << error;
}

} // namespace
} // namespace TavroHub
