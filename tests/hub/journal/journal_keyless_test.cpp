// Records of operations posted without an Idempotency-Key: kept like the
// others, named by their sequence number alone, and never mistaken for one
// another or for a record that has a key.

#include "JournalStore.h"

#include <filesystem>
#include <fstream>

#include "journal_fixture.h"

namespace TavroHub {
namespace {

namespace fs = std::filesystem;

class JournalKeylessTest : public JournalFolder {
protected:
    static JournalRecord Record(const std::string& key, const std::string& state)
    {
        JournalRecord r;
        r.key = key;
        r.registerId = "front";
        r.operation = "sale";
        r.request = "{}";
        r.state = state;
        r.createdMs = r.updatedMs = 1000;
        return r;
    }
};

TEST_F(JournalKeylessTest, EachIsARecordOfItsOwnAndItsOutcomeFindsIt)
{
    JournalStore store;
    std::string error;
    ASSERT_TRUE(store.Open((root / "store.db").string(), true, error)) << error;
    // Keyed and keyless in turn: one strictly rising sequence for both.
    JournalRecord a = Record("", "pending"), keyed = Record("k", "pending"),
                  b = Record("", "pending");
    ASSERT_TRUE(store.Write(a, {"pending", 0, 1000}));
    ASSERT_TRUE(store.Write(keyed, {"pending", 0, 1000}));
    ASSERT_TRUE(store.Write(b, {"pending", 0, 1000}));
    EXPECT_GT(keyed.seq, a.seq);
    EXPECT_GT(b.seq, keyed.seq);
    EXPECT_EQ(store.Count(), 3) << "two records without a key must not collide in its uniqueness";

    // The outcome goes to the record by its number, not to a new one.
    const long long seqOfA = a.seq;
    a.state = "closed";
    a.httpStatus = 200;
    a.receiptNumber = "17";
    ASSERT_TRUE(store.Write(a, {"closed", 200, 1500}));
    EXPECT_EQ(a.seq, seqOfA);
    EXPECT_EQ(store.Count(), 3);
    ASSERT_EQ(store.Steps(seqOfA).size(), 2u);
    EXPECT_EQ(store.Steps(b.seq).size(), 1u) << "the other keyless record is untouched";

    std::vector<JournalRecord> seen;
    ASSERT_TRUE(store.Scan({}, [&](const JournalRecord& r) {
        seen.push_back(r);
        return true;
    }));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].key, "");
    EXPECT_EQ(seen[0].state, "closed");
    EXPECT_EQ(seen[0].receiptNumber, "17");
    EXPECT_EQ(seen[2].state, "pending");

    // No key finds them, the empty one included, and a key prefix leaves
    // them out.
    bool failed = true;
    EXPECT_FALSE(store.Find("", failed));
    EXPECT_FALSE(failed);
    JournalQuery byPrefix;
    byPrefix.keyPrefix = "k";
    int found = 0;
    ASSERT_TRUE(store.Scan(byPrefix, [&](const JournalRecord& r) {
        EXPECT_EQ(r.key, "k");
        return ++found, true;
    }));
    EXPECT_EQ(found, 1);

    // A keyless write that names a keyed record's number is refused, and
    // the keyed record is as it was.
    JournalRecord stray = Record("", "closed");
    stray.seq = keyed.seq;
    EXPECT_FALSE(store.Write(stray, {"closed", 200, 2000}));
    auto kept = store.Find("k", failed);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->state, "pending");
    EXPECT_EQ(store.Steps(keyed.seq).size(), 1u);
}

TEST_F(JournalKeylessTest, OutcomesRefusedByAFullDiskAreHeldEachByItsNumber)
{
    long long first = 0, second = 0;
    {
        Journal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
        ASSERT_TRUE(journal.Write(Entry("", "pending"), &first));
        ASSERT_TRUE(journal.Write(Entry("", "pending"), &second));
        ASSERT_NE(first, second);
        journal.SetPageLimit(1);
        for (long long seq : {first, second}) {
            JournalEntry done = Entry("", "closed");
            done.seq = seq;
            done.answer["receipt_number"] = std::to_string(seq);
            done.answer["filler"] = std::string(40000, 'x');
            EXPECT_FALSE(journal.Write(done));
        }
        EXPECT_EQ(journal.Fault(), JournalFault::full);
        // Both held: neither holds the register as unsettled.
        EXPECT_TRUE(journal.Unsettled("front").empty());
        // A new keyless record cannot be begun: nothing may be sent.
        JournalEntry next = Entry("", "pending");
        next.request = std::string(40000, 'y');
        long long none = -1;
        EXPECT_FALSE(journal.Write(next, &none));
        EXPECT_EQ(none, -1);

        journal.SetPageLimit(1000000);
        journal.Recover();
        EXPECT_EQ(journal.Fault(), JournalFault::none);
    }
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    std::vector<JournalEntry> records;
    ASSERT_TRUE(journal.Scan({}, [&](const JournalEntry& e) {
        records.push_back(e);
        return true;
    }));
    ASSERT_EQ(records.size(), 2u) << "the held outcomes went to their own records";
    for (const JournalEntry& e : records) {
        EXPECT_EQ(e.state, "closed") << e.seq;
        EXPECT_EQ(e.answer.value("receipt_number", ""), std::to_string(e.seq));
        EXPECT_EQ(journal.Steps(e.seq).size(), 2u) << e.seq;
    }
}

TEST_F(JournalKeylessTest, OneThatDiedPendingIsUnsettledAfterARestartAndRepaired)
{
    long long seq = 0;
    {
        Journal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
        ASSERT_TRUE(journal.Write(Entry("", "pending"), &seq));
        // Records after it, for the damage below to land in.
        for (int i = 0; i < 2000; ++i) {
            JournalEntry e = Entry("k" + std::to_string(i), "closed");
            e.request = std::string(200, 'a' + i % 26);
            ASSERT_TRUE(journal.Write(e));
        }
    }
    {
        Journal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
        const auto open = journal.Unsettled("front");
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].seq, seq);
        EXPECT_EQ(open[0].key, "");
        EXPECT_EQ(open[0].state, "unknown");
    }
    // The repair carries it over from a file damaged past it.
    {
        std::fstream file(Db(), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(fs::file_size(Db()) / 2));
        file << std::string(4 * 4096, '\x5a');
    }
    std::vector<std::string> said;
    std::string error;
    ASSERT_TRUE(RepairJournal(folder, said, error)) << error;
    std::string text;
    for (const std::string& line : said) text += line + "\n";
    EXPECT_NE(text.find("record " + std::to_string(seq) + ", posted without a key,"),
              std::string::npos)
        << text;
    Journal journal;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error << "\n" << text;
    const auto open = journal.Unsettled("front");
    ASSERT_EQ(open.size(), 1u) << text;
    EXPECT_EQ(open[0].seq, seq);
}

} // namespace
} // namespace TavroHub
