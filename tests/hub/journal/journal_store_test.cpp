// The store itself: records, steps and the hub's sequence numbers.

#include "JournalStore.h"

#include <vector>

#include "journal_fixture.h"

namespace TavroHub {
namespace {

// Gives each test a new store file under the fixture's folder, opened before the body runs. Tests
// build records with Record, write them through the store and read them back. The two lookup
// helpers also check that the read itself worked, so an empty result means "no such record" and
// not "could not read".
class JournalStoreTest : public JournalFolder {
protected:
    void SetUp() override
    {
        // GoogleTest calls just this override, so the base set-up runs only because it is called
        // here.
        JournalFolder::SetUp();
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // store that did not open.
        ASSERT_TRUE(store.Open((root / "store.db").string(), true, error)) << error;
    }

    // Leaves seq at its default, since Write fills it in. Both times start equal, so a test that
    // needs an update time of its own sets updatedMs afterwards.
    JournalRecord Record(const std::string& key, const std::string& state, long long atMs)
    {
        JournalRecord r;
        r.key = key;
        r.registerId = "front";
        r.operation = "sale";
        r.request = "{}";
        r.state = state;
        r.createdMs = r.updatedMs = atMs;
        return r;
    }

    std::optional<JournalRecord> Find(const std::string& key)
    {
        // Starts as true so that the check below also proves the store cleared it, rather than
        // left it alone.
        bool failed = true;
        auto found = store.Find(key, failed);
        EXPECT_FALSE(failed) << key;
        return found;
    }
    std::vector<JournalRecord> Unsettled(const std::string& registerId)
    {
        bool failed = true;
        auto found = store.Unsettled(registerId, failed);
        EXPECT_FALSE(failed) << registerId;
        return found;
    }

    JournalStore store;
};

TEST_F(JournalStoreTest, SequenceNumbersRiseAndAreNeverGivenAgain)
{
    JournalRecord a = Record("a", "pending", 1000), b = Record("b", "pending", 1001);
    // Write takes the record by reference and puts the given number into its seq, which the
    // comparison below reads.
    ASSERT_TRUE(store.Write(a, {"pending", 0, 1000}));
    ASSERT_TRUE(store.Write(b, {"pending", 0, 1001}));
    EXPECT_GT(b.seq, a.seq);

    // The outcome of a keeps its number and adds a step.
    a.state = "closed";
    a.httpStatus = 200;
    a.updatedMs = 1500;
    // Copied before the next write, because Write may change a.seq and the old value is what it is
    // compared with.
    const long long first = a.seq;
    ASSERT_TRUE(store.Write(a, {"closed", 200, 1500}));
    EXPECT_EQ(a.seq, first);
    auto found = Find("a");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->state, "closed");
    EXPECT_EQ(found->createdMs, 1000);
    EXPECT_EQ(found->updatedMs, 1500);
    const std::vector<JournalStep> steps = store.Steps(first);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].state, "pending");
    EXPECT_EQ(steps[0].atMs, 1000);
    EXPECT_EQ(steps[1].state, "closed");
    EXPECT_EQ(steps[1].httpStatus, 200);

    // The newest record deleted: its number stays used.
    b.state = "closed";
    // b has to be settled first: retention would leave it in place as pending, and the count below
    // would be 1.
    ASSERT_TRUE(store.Write(b, {"closed", 200, 1600}));
    const long long bSeq = b.seq;
    // Both records were last updated long before the cutoff of 1,000,000 and fit in one batch of
    // 100. The store is now empty, so a number derived from the highest remaining record would
    // start over and fail the check on c.
    EXPECT_EQ(store.DeleteSettledBefore(1'000'000, 100), 2);
    JournalRecord c = Record("c", "pending", 2000);
    ASSERT_TRUE(store.Write(c, {"pending", 0, 2000}));
    EXPECT_GT(c.seq, bSeq);
    EXPECT_TRUE(store.Steps(bSeq).empty()) << "a deleted record's steps go with it";
}

TEST_F(JournalStoreTest, RetentionLeavesUnsettledRecordsHoweverOld)
{
    // The cutoff used below is 1000, so 100 is past retention and 5000 is within it. Of the five
    // old records, the three settled ones go and the pending and unknown ones stay.
    const struct {
        const char* key;
        const char* state;
        long long atMs;
        bool kept;
    } cases[] = {
        {"old-closed", "closed", 100, false},       {"old-refused", "refused", 100, false},
        {"old-cancelled", "cancelled", 100, false}, {"old-pending", "pending", 100, true},
        {"old-unknown", "unknown", 100, true},      {"new-closed", "closed", 5000, true},
    };
    for (const auto& c : cases) {
        JournalRecord r = Record(c.key, c.state, c.atMs);
        ASSERT_TRUE(store.Write(r, {c.state, 0, c.atMs}));
    }
    // In batches smaller than the work.
    int total = 0, deleted;
    while ((deleted = store.DeleteSettledBefore(1000, 1)) > 0) total += deleted;
    EXPECT_EQ(total, 3);
    for (const auto& c : cases) EXPECT_EQ(Find(c.key).has_value(), c.kept) << c.key;
}

TEST_F(JournalStoreTest, UnsettledAndPendingToUnknownByRegister)
{
    JournalRecord a = Record("a", "pending", 1), b = Record("b", "unknown", 2),
                  c = Record("c", "closed", 3), d = Record("d", "pending", 4);
    // Moved to another register to show that Unsettled filters by register while PendingToUnknown
    // covers them all.
    d.registerId = "back";
    // Goes through pointers so that the numbers land in the records themselves; a.seq is needed
    // below.
    for (JournalRecord* r : {&a, &b, &c, &d}) ASSERT_TRUE(store.Write(*r, {r->state, 0, 1}));
    auto front = Unsettled("front");
    ASSERT_EQ(front.size(), 2u);
    EXPECT_EQ(front[0].key, "a");
    EXPECT_EQ(front[1].key, "b");
    // Counts a and d. b is unknown already and c is closed, so neither changes. 99 becomes the
    // time of the added step.
    EXPECT_EQ(store.PendingToUnknown(99), 2);
    EXPECT_EQ(Find("a")->state, "unknown");
    EXPECT_EQ(Find("d")->state, "unknown");
    EXPECT_EQ(store.Steps(a.seq).back().state, "unknown");
    EXPECT_EQ(store.Steps(a.seq).back().atMs, 99);
}

TEST_F(JournalStoreTest, ScanFiltersAndPagesBySequence)
{
    // Odd numbers are closed and even ones refused; 0 to 4 belong to front and 5 to 9 to back.
    // Times run from 1000 to 1009, and k7 alone has the product name in its request.
    for (int i = 0; i < 10; ++i) {
        JournalRecord r = Record("k" + std::to_string(i), i % 2 ? "closed" : "refused", 1000 + i);
        r.registerId = i < 5 ? "front" : "back";
        r.request = i == 7 ? R"({"lines":[{"name":"Молоко"}]})" : "{}";
        ASSERT_TRUE(store.Write(r, {r.state, 0, r.createdMs}));
    }
    auto keys = [&](JournalQuery q) {
        std::vector<std::string> found;
        EXPECT_TRUE(store.Scan(q, [&](const JournalRecord& r) {
            found.push_back(r.key);
            return true;
        }));
        return found;
    };
    JournalQuery q;
    q.registerId = "back";
    q.state = "closed";
    EXPECT_EQ(keys(q), (std::vector<std::string>{"k5", "k7", "k9"}));
    // Each query starts from a blank one, or the filters of the last would still narrow it.
    q = {};
    q.text = "Молоко";
    EXPECT_EQ(keys(q), (std::vector<std::string>{"k7"}));
    q = {};
    // The range takes in its start and leaves out its end: 1003 and 1004 match, 1005 does not.
    q.fromMs = 1003;
    q.toMs = 1005;
    EXPECT_EQ(keys(q), (std::vector<std::string>{"k3", "k4"}));
    q = {};
    q.keyPrefix = "k1";
    EXPECT_EQ(keys(q), (std::vector<std::string>{"k1"}));
    // Page by page: the next page starts after the last number seen.
    q = {};
    q.limit = 4;
    std::vector<std::string> all;
    // Pages of 4, 4 and 2 records, then an empty one that ends the loop. If afterSeq took in its
    // own number, the last record of a page would come again and the total would pass 10.
    for (;;) {
        long long last = 0;
        int n = 0;
        ASSERT_TRUE(store.Scan(q, [&](const JournalRecord& r) {
            all.push_back(r.key);
            last = r.seq;
            ++n;
            return true;
        }));
        if (n == 0) break;
        q.afterSeq = last;
    }
    EXPECT_EQ(all.size(), 10u);
    EXPECT_EQ(all.front(), "k0");
    EXPECT_EQ(all.back(), "k9");
}

TEST_F(JournalStoreTest, AFullFileRefusesTheWriteWholeAndNamesIt)
{
    store.SetPageLimit(1); // SQLite takes the pages the file has now
    JournalRecord r = Record("k", "pending", 1);
    r.request = std::string(40000, 'x'); // ten pages more
    EXPECT_FALSE(store.Write(r, {"pending", 0, 1}));
    EXPECT_EQ(store.Fault(), StoreFault::full);
    // The lookup helper also checks that reading still works while the file is full.
    EXPECT_FALSE(Find("k")) << "a refused write leaves nothing behind";
    store.SetPageLimit(100000);
    // The same record goes in once there is room, and that successful write clears the fault.
    EXPECT_TRUE(store.Write(r, {"pending", 0, 1}));
    EXPECT_EQ(store.Fault(), StoreFault::none);
}

} // namespace
} // namespace TavroHub
