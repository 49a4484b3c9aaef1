// The journal over its store: opening, the records of a key's steps, the
// old file carried over, and a disk that fills between two steps.

#include <ctime>
#include <filesystem>

#include "journal_fixture.h"

namespace TavroHub {
namespace {

namespace fs = std::filesystem;

using JournalTest = JournalFolder;

TEST_F(JournalTest, RecordsSurviveARestartAndPendingBecomesUnknown)
{
    {
        Journal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
        EXPECT_TRUE(fs::exists(Db()));
        EXPECT_TRUE(fs::exists(JournalMarker(folder)));
        ASSERT_TRUE(journal.Write(Entry("done", "pending")));
        ASSERT_TRUE(journal.Write(Entry("done", "closed")));
        ASSERT_TRUE(journal.Write(Entry("died", "pending")));
        EXPECT_EQ(journal.Unsettled("front").size(), 1u);
        EXPECT_TRUE(journal.Unsettled("back").empty());
    }
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    auto done = journal.Find("done");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->state, "closed");
    EXPECT_EQ(done->answer.value("receipt_number", ""), "5");
    EXPECT_GT(done->createdMs, 0);
    EXPECT_GE(done->updatedMs, done->createdMs);
    auto died = journal.Find("died");
    ASSERT_TRUE(died);
    EXPECT_EQ(died->state, "unknown");
    EXPECT_GT(died->seq, done->seq);
    ASSERT_EQ(journal.Unsettled("front").size(), 1u);
    // pending, then unknown at the restart
    const auto steps = journal.Steps(died->seq);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].state, "unknown");
    EXPECT_FALSE(journal.Find("never"));
}

TEST_F(JournalTest, AKeyRunAgainComesAfterEveryRecordWrittenMeanwhile)
{
    // A key proven not done is run again; a reader that had taken the
    // journal up to a number (the chain's relay) must meet it again.
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    long long first = 0, other = 0, again = 0;
    ASSERT_TRUE(journal.Write(Entry("again", "pending"), &first));
    JournalEntry notDone = Entry("again", "refused");
    notDone.httpStatus = 422;
    ASSERT_TRUE(journal.Write(notDone));
    ASSERT_TRUE(journal.Write(Entry("meanwhile", "closed"), &other));
    ASSERT_TRUE(journal.Rerun(Entry("again", "pending"), &again));
    EXPECT_GT(again, other);
    ASSERT_TRUE(journal.Write(Entry("again", "closed")));

    const auto found = journal.Find("again");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->seq, again);
    EXPECT_EQ(found->state, "closed");
    // Its history moved with it; nothing is left under the old number.
    const auto steps = journal.Steps(again);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[1].state, "refused");
    EXPECT_EQ(steps[2].state, "pending");
    EXPECT_TRUE(journal.Steps(first).empty());
    // A number once given is not given again.
    long long next = 0;
    ASSERT_TRUE(journal.Write(Entry("later", "pending"), &next));
    EXPECT_GT(next, again);
}

std::string OldLine(const std::string& key, const std::string& state, long long written,
                    const std::string& number = "7")
{
    return nlohmann::json{{"key", key},
                          {"register", "front"},
                          {"operation", "sale"},
                          {"request", "{}"},
                          {"state", state},
                          {"counter_before", "6"},
                          {"answered", state != "pending"},
                          {"http_status", state == "pending" ? 0 : 200},
                          {"answer", {{"outcome", state}, {"receipt_number", number}}},
                          {"written", written}}
               .dump() +
           "\n";
}

TEST_F(JournalTest, TheOldFileIsCarriedOverOnceAndKeptAside)
{
    const long long now = static_cast<long long>(std::time(nullptr));
    fs::create_directories(folder);
    const std::string old = folder + "/journal.jsonl";
    WriteFile(old, OldLine("twice", "pending", now - 60) +
                       OldLine("twice", "closed", now - 59, "8") + "not json at all\n" +
                       OldLine("died", "pending", now - 50) +
                       OldLine("expired", "closed", now - 40 * 86400) +
                       OldLine("old-unsettled", "unknown", now - 40 * 86400) +
                       OldLine("timeless", "closed", 0) + "{\"key\": \"torn-in-the-mid");
    {
        Journal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
        ASSERT_EQ(journal.Notices().size(), 1u);
        EXPECT_NE(journal.Notices()[0].find("carried over 6 records"), std::string::npos)
            << journal.Notices()[0];
        EXPECT_NE(journal.Notices()[0].find("1 past journal_keep_days, 2 unreadable"),
                  std::string::npos)
            << journal.Notices()[0];
        const struct {
            const char* key;
            const char* state; // "" when not carried over
        } cases[] = {{"twice", "closed"},          {"died", "unknown"},    {"expired", ""},
                     {"old-unsettled", "unknown"}, {"timeless", "closed"}, {"torn-in-the-mid", ""}};
        for (const auto& c : cases) {
            auto found = journal.Find(c.key);
            EXPECT_EQ(found ? found->state : "", c.state) << c.key;
        }
        EXPECT_EQ(journal.Find("twice")->answer.value("receipt_number", ""), "8");
        EXPECT_EQ(journal.Steps(journal.Find("twice")->seq).size(), 2u);
        EXPECT_EQ(journal.Find("twice")->createdMs, (now - 60) * 1000);
    }
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(old + ".migrated"));
    // A second start does not carry it over again, even if it is put back.
    fs::copy_file(old + ".migrated", old);
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    EXPECT_TRUE(journal.Notices().empty());
    EXPECT_EQ(journal.Steps(journal.Find("twice")->seq).size(), 2u);
}

TEST_F(JournalTest, RetentionRunsOnlyOverSettledRecords)
{
    const long long now = static_cast<long long>(std::time(nullptr));
    fs::create_directories(folder);
    // Written as the old file so that their times lie in the past.
    WriteFile(folder + "/journal.jsonl", OldLine("recent", "closed", now - 2 * 86400) +
                                             OldLine("unsettled", "unknown", now - 5 * 86400));
    {
        Journal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    }
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 1, error)) << error;
    // The journal's own pass at opening may have pruned first, so the count
    // of this one is 1 or 0; either way the settled old record goes, the
    // unsettled one stays, and a further pass finds nothing to delete.
    EXPECT_LE(journal.Housekeep(), 1);
    EXPECT_FALSE(journal.Find("recent"));
    EXPECT_TRUE(journal.Find("unsettled"));
    EXPECT_EQ(journal.Housekeep(), 0);
}

TEST_F(JournalTest, RetentionKeepsAHeldKeyUntilItIsLetGo)
{
    // An order of the chain's centre that came back after a long outage
    // must find its record, however old.
    const long long now = static_cast<long long>(std::time(nullptr));
    fs::create_directories(folder);
    WriteFile(folder + "/journal.jsonl", OldLine("order", "closed", now - 5 * 86400) +
                                             OldLine("till", "closed", now - 5 * 86400));
    {
        Journal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
        ASSERT_TRUE(journal.HoldKey("order", true));
    }
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 1, error)) << error;
    journal.Housekeep();
    EXPECT_TRUE(journal.Find("order"));
    EXPECT_FALSE(journal.Find("till"));
    ASSERT_TRUE(journal.HoldKey("order", false));
    EXPECT_EQ(journal.Housekeep(), 1);
    EXPECT_FALSE(journal.Find("order"));
}

TEST_F(JournalTest, RetentionKeepsWhatTheRelayHasNotHandedOn)
{
    const long long now = static_cast<long long>(std::time(nullptr));
    fs::create_directories(folder);
    WriteFile(folder + "/journal.jsonl", OldLine("relayed", "closed", now - 5 * 86400) +
                                             OldLine("waiting", "closed", now - 4 * 86400));
    {
        Journal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
        long long mark = 0;
        EXPECT_FALSE(journal.ReadMark(kRelayedMark, mark));
        ASSERT_TRUE(journal.WriteMark(kRelayedMark, journal.Find("relayed")->seq));
    }
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 1, error)) << error;
    journal.Housekeep();
    EXPECT_FALSE(journal.Find("relayed"));
    EXPECT_TRUE(journal.Find("waiting"));
    // Once the relay has it, it ages out as any other.
    ASSERT_TRUE(journal.WriteMark(kRelayedMark, journal.Find("waiting")->seq));
    long long mark = 0;
    ASSERT_TRUE(journal.ReadMark(kRelayedMark, mark));
    EXPECT_EQ(mark, journal.Find("waiting")->seq);
    EXPECT_EQ(journal.Housekeep(), 1);
    EXPECT_FALSE(journal.Find("waiting"));
}

TEST_F(JournalTest, AFullDiskRefusesNewWorkAndHoldsAnOutcomeUntilSpaceReturns)
{
    {
        Journal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
        ASSERT_TRUE(journal.Write(Entry("printed", "pending")));
        journal.SetPageLimit(1); // SQLite takes the pages the file has now
        JournalEntry big = Entry("printed", "closed");
        big.answer["filler"] = std::string(40000, 'x');
        // The receipt went out; its outcome cannot be written.
        EXPECT_FALSE(journal.Write(big));
        EXPECT_EQ(journal.Fault(), JournalFault::full);
        EXPECT_NE(journal.FaultText().find("full"), std::string::npos) << journal.FaultText();
        // Held: a retry of the key gets it, and the register is not blocked.
        EXPECT_EQ(journal.Find("printed")->state, "closed");
        EXPECT_TRUE(journal.Unsettled("front").empty());
        // New work is refused: its pending record cannot be written.
        JournalEntry next = Entry("next", "pending");
        next.request = std::string(40000, 'y');
        EXPECT_FALSE(journal.Write(next));
        EXPECT_FALSE(journal.Find("next"));

        // Space back: the held outcome goes to the disk by itself.
        journal.SetPageLimit(1000000);
        EXPECT_EQ(journal.Housekeep(), 0);
        EXPECT_EQ(journal.Fault(), JournalFault::none);
        EXPECT_TRUE(journal.Write(next));
    }
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    EXPECT_EQ(journal.Find("printed")->state, "closed");
    EXPECT_EQ(journal.Find("printed")->answer.value("filler", "").size(), 40000u);
    EXPECT_EQ(journal.Find("next")->state, "unknown");
}

TEST_F(JournalTest, AFullDiskIsTriedAgainByItselfWhenNothingIsHeld)
{
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    journal.SetPageLimit(1);
    JournalEntry refused = Entry("refused", "pending");
    refused.request = std::string(40000, 'y');
    EXPECT_FALSE(journal.Write(refused));
    ASSERT_EQ(journal.Fault(), JournalFault::full);
    // Still full: the try writes nothing that stays.
    journal.Recover();
    EXPECT_EQ(journal.Fault(), JournalFault::full);
    EXPECT_FALSE(journal.Find("refused"));
    // Space back, and no client has written since: the journal says so
    // by itself, for the status.
    journal.SetPageLimit(1000000);
    EXPECT_EQ(journal.Fault(), JournalFault::full);
    journal.Recover();
    EXPECT_EQ(journal.Fault(), JournalFault::none);
    JournalQuery all;
    int records = 0;
    ASSERT_TRUE(journal.Scan(all, [&](const JournalEntry&) { return ++records, true; }));
    EXPECT_EQ(records, 0) << "the try leaves no record";
}

} // namespace
} // namespace TavroHub
