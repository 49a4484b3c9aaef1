// Claiming a key for the whole hub: the first claim writes the pending
// record, every later one finds the record that has the key, whichever
// register it is for and whatever became of it, and many at once leave
// one winner.

#include <atomic>
#include <thread>
#include <vector>

#include "journal_fixture.h"

namespace TavroHub {
namespace {

using JournalClaimTest = JournalFolder;

// The holder's expected register has no field of its own: a lost claim must report beforeRegister,
// never claimRegister.
struct ClaimCase {
    // Also becomes part of the key, so names must differ: all rows share one folder, and a
    // repeated name would meet the earlier row's record.
    const char* name;
    // The key's record before the claim: its state and register; no state,
    // no record.
    const char* before;
    const char* beforeRegister;
    bool restartBetween; // the hub restarts between the two
    const char* claimRegister;
    // Expected: the claim wins, or the holder's register and state.
    bool wins;
    // Differs from before only in the row where a pending record lives through a restart and comes
    // back as "unknown".
    const char* holderState;
};

const ClaimCase kClaims[] = {
    {"a fresh key", nullptr, nullptr, false, "front", true, nullptr},
    {"pending on this register", "pending", "front", false, "front", false, "pending"},
    {"pending on another register", "pending", "front", false, "back", false, "pending"},
    {"closed on another register", "closed", "front", false, "back", false, "closed"},
    {"settled, then a restart", "closed", "front", true, "front", false, "closed"},
    {"died pending, then a restart", "pending", "front", true, "back", false, "unknown"},
    {"cancelled on this register", "cancelled", "front", false, "front", false, "cancelled"},
};

TEST_F(JournalClaimTest, TheFirstClaimWinsAndLaterOnesFindTheHolder)
{
    for (const ClaimCase& c : kClaims) {
        SCOPED_TRACE(c.name);
        const std::string key = std::string("key ") + c.name;
        {
            // Lives in this inner block so that its destructor closes the journal before the one
            // below opens the same folder; that pair of opens is the restart.
            Journal journal;
            std::string error;
            ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
            if (c.before) {
                ASSERT_TRUE(journal.Write(Entry(key, c.before, c.beforeRegister)));
            }
            // Without a restart the claim is made on the journal that wrote the earlier record, so
            // no reopening can have changed its state.
            if (!c.restartBetween) {
                std::optional<JournalEntry> holder;
                const bool won = journal.Claim(Entry(key, "pending", c.claimRegister), holder);
                EXPECT_EQ(won, c.wins);
                if (!c.wins) {
                    ASSERT_TRUE(holder);
                    EXPECT_EQ(holder->registerId, c.beforeRegister);
                    EXPECT_EQ(holder->state, c.holderState);
                } else {
                    // A win leaves holder empty, so the new record has to be looked up by key to
                    // see that it belongs to the claimer.
                    EXPECT_FALSE(holder);
                    auto found = journal.Find(key);
                    ASSERT_TRUE(found);
                    EXPECT_EQ(found->registerId, c.claimRegister);
                    EXPECT_EQ(found->state, "pending");
                }
                // Ends the row here; only the restart rows go on to the second journal.
                continue;
            }
        }
        Journal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
        std::optional<JournalEntry> holder;
        // Both restart rows expect a loss, so the result is fixed as false and c.wins is not
        // consulted; a restart row that should win would need a branch here.
        EXPECT_FALSE(journal.Claim(Entry(key, "pending", c.claimRegister), holder));
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->registerId, c.beforeRegister);
        EXPECT_EQ(holder->state, c.holderState);
    }
}

TEST_F(JournalClaimTest, TheRegisterItWasStartedOnIsKeptAcrossARestart)
{
    {
        Journal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
        JournalEntry entry = Entry("k", "pending", "front");
        // Serial and fiscal are set by hand because Entry leaves them unset; they must come back
        // unchanged although the state does not.
        entry.serial = "ТС00000001";
        entry.fiscal = "0000012345";
        std::optional<JournalEntry> holder;
        ASSERT_TRUE(journal.Claim(entry, holder));
    }
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    // The record was claimed as pending and its journal closed without an outcome, so after
    // reopening it is still unsettled, now as "unknown".
    const std::vector<JournalEntry> open = journal.Unsettled("front");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].state, "unknown");
    EXPECT_EQ(open[0].serial, "ТС00000001");
    EXPECT_EQ(open[0].fiscal, "0000012345");
}

TEST_F(JournalClaimTest, ALostClaimWritesNothing)
{
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    ASSERT_TRUE(journal.Write(Entry("k", "closed", "front")));
    const auto before = journal.Find("k");
    ASSERT_TRUE(before);
    std::optional<JournalEntry> holder;
    EXPECT_FALSE(journal.Claim(Entry("k", "pending", "back"), holder));
    const auto after = journal.Find("k");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->registerId, "front");
    EXPECT_EQ(after->state, "closed");
    // Comparing the number of steps catches a claim that leaves the record's register and state
    // alone but still adds to its history.
    EXPECT_EQ(journal.Steps(after->seq).size(), journal.Steps(before->seq).size());
}

TEST_F(JournalClaimTest, AnOutcomeTheDiskHasNotTakenStillHoldsTheKey)
{
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    ASSERT_TRUE(journal.Write(Entry("k", "pending", "front")));
    // The disk fills: the outcome is held in memory, the disk says pending.
    journal.SetPageLimit(1);
    // The 40000-character filler makes the record need more room than the page limit leaves.
    JournalEntry big = Entry("k", "closed", "front");
    big.answer["filler"] = std::string(40000, 'x');
    // False here means the outcome did not reach the disk, not that it was dropped: the claim
    // below still sees "closed".
    EXPECT_FALSE(journal.Write(big));
    std::optional<JournalEntry> holder;
    EXPECT_FALSE(journal.Claim(Entry("k", "pending", "back"), holder));
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->state, "closed");
    // And a fresh key is refused while the disk is full, without a holder.
    JournalEntry fresh = Entry("fresh", "pending", "back");
    fresh.request = std::string(40000, 'y');
    EXPECT_FALSE(journal.Claim(fresh, holder));
    // The same variable still held the record of "k" from the claim before, so this also shows
    // that a refused claim clears it.
    EXPECT_FALSE(holder);
    EXPECT_EQ(journal.Fault(), JournalFault::full);
}

TEST_F(JournalClaimTest, ManyRegistersAtOnceLeaveOneHolder)
{
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(folder, 30, error)) << error;
    for (int round = 0; round < 20; ++round) {
        const std::string key = "race-" + std::to_string(round);
        constexpr int kThreads = 8;
        // ready is a starting gate: each thread adds one and spins until all eight have arrived,
        // so that the claims overlap instead of running one after another.
        std::atomic<int> ready{0}, won{0}, held{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < kThreads) std::this_thread::yield();
                std::optional<JournalEntry> holder;
                // A claim that fails without naming a holder adds to neither counter, so the check
                // for seven losers below would catch it.
                if (journal.Claim(Entry(key, "pending", "register-" + std::to_string(t)), holder))
                    ++won;
                else if (holder)
                    ++held;
            });
        // The threads hold references to this round's key and counters, so they must all end
        // before the counts are read and the round's variables go.
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(won.load(), 1) << key;
        EXPECT_EQ(held.load(), kThreads - 1) << key;
    }
}

} // namespace
} // namespace TavroHub
