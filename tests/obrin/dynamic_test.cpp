/*
 * Exercises a chunked ring array of characters by comparing its length, capacity, chunk count and
 * head and tail positions with worked values. Some tests pin the storage left by growth, wrapping
 * and bulk appends; others cover the checks that raise and the copies. A long random run repeats
 * its edits on a std::deque and compares the contents after every step, so an ordering mistake
 * shows at the step that made it.
 */
#include "exception_expect.h"

#include <Obrin/Dynamic.h>

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace {

// The chunk size of 10 is behind the expected numbers below: capacities are multiples of 10.
typedef Obrin::Dynamic<char, 10, Obrin::Unmanaged> Chars;

// Reads by logical index from front to back, so the result does not depend on where the ring
// starts in its block.
std::deque<char> Items(const Chars& d)
{
    std::deque<char> out;
    for (unsigned long i = 0; i < d.Length(); ++i) out.push_back(d.ItemAt(i));
    return out;
}

TEST(Dynamic, GrowsLinearlyAndShrinksByChunks)
{
    Chars d;
    struct Step {
        unsigned long length, capacity, chunks;
    };
    // Growth happens at lengths 1, 11, 21.
    const Step steps[] = {{1, 10, 1},  {10, 10, 1}, {11, 20, 2},
                          {20, 20, 2}, {21, 30, 3}, {25, 30, 3}};
    // length runs on from row to row, so one array grows through all the steps and item i holds
    // 'a' + i % 26.
    unsigned long length = 0;
    for (const Step& s : steps) {
        while (length < s.length) d.Append(static_cast<char>('a' + length++ % 26));
        EXPECT_EQ(d.Length(), s.length);
        EXPECT_EQ(d.Capacity(), s.capacity) << "at length " << s.length;
        EXPECT_EQ(d.Chunks(), s.chunks) << "at length " << s.length;
    }
    // 25 - 20 leaves 5 items, which need one chunk. The old item 20 comes first, and 'a' + 20 is
    // 'u'. Slots count from 1, so five items from slot 1 put Tail at 6.
    d.Remove(0, 20);
    EXPECT_EQ(d.Length(), 5u);
    EXPECT_EQ(d.Capacity(), 10u);
    EXPECT_EQ(d.Chunks(), 1u);
    EXPECT_EQ(d.ItemAt(0), 'u');
    EXPECT_EQ(d.Head(), 1u);
    EXPECT_EQ(d.Tail(), 6u);
    d.Clear();
    EXPECT_EQ(d.Length(), 0u);
    EXPECT_EQ(d.Capacity(), 0u);
    EXPECT_EQ(d.Chunks(), 0u);
    EXPECT_EQ(d.Head(), 0u);
}

TEST(Dynamic, PrependToEmptyUsesTheLastSlot)
{
    Chars d;
    d.Insert('x');
    // Head is 10 here: the item sits in the last slot of the new block, and Tail wraps round to
    // slot 1.
    EXPECT_EQ(d.Head(), d.Capacity());
    EXPECT_EQ(d.Tail(), 1u);
    EXPECT_EQ(d.Length(), 1u);
    EXPECT_EQ(d.ItemAt(0), 'x');
}

TEST(Dynamic, FullRingReportsCapacityAndReallocatesOnAppend)
{
    Chars d;
    for (int i = 0; i < 5; ++i) d.Append('a');
    for (int i = 0; i < 5; ++i) d.Insert('b'); // wraps around the end of the block
    // The appends fill slots 1 to 5 and the inserts slots 10 down to 6, so Head and Tail meet at
    // 6. This has to count as a full ring of 10 items, not as an empty one.
    EXPECT_EQ(d.Head(), d.Tail());
    EXPECT_EQ(d.Length(), d.Capacity());
    d.Append('c');
    EXPECT_EQ(d.Capacity(), 20u);
    EXPECT_EQ(d.Length(), 11u);
    EXPECT_EQ(d.Head(), 1u);
    EXPECT_EQ(d.ItemAt(0), 'b');
    EXPECT_EQ(d.ItemAt(10), 'c');
}

TEST(Dynamic, BulkAppendEndsInTheStorageOfSingleAppends)
{
    for (unsigned long n : {1ul, 9ul, 10ul, 11ul, 20ul, 25ul}) {
        Chars one, bulk;
        std::string text(n, 'q');
        for (unsigned long i = 0; i < n; ++i) one.Append('q');
        bulk.AppendItems(text.data(), n);
        EXPECT_EQ(bulk.Capacity(), one.Capacity()) << n;
        EXPECT_EQ(bulk.Head(), one.Head()) << n;
        EXPECT_EQ(bulk.Tail(), one.Tail()) << n;
    }
}

TEST(Dynamic, ChecksRaiseWithTheirTexts)
{
    Chars d;
    EXPECT_TRUE(FailsCheck([&] { d.Insert('x', 0); },
                           "Dynamic<Item,ChunkSize,StorageManager>::Insert", "before<count"));
    EXPECT_TRUE(FailsCheck([&] { d.Append('x', 0); },
                           "Dynamic<Item,ChunkSize,StorageManager>::Append", "after<count"));
    EXPECT_TRUE(FailsCheck([&] { d.ItemAt(0); }, "Dynamic<Item,ChunkSize,StorageManager>::ItemAt",
                           "index<Length()"));
    d.Append('a');
    d.Append('b');
    EXPECT_TRUE(FailsCheck([&] { d.Remove(1, 2); },
                           "Dynamic<Item,ChunkSize,StorageManager>::Remove", "at+count<=Length()"));
    // 1 + ~0UL wraps to 0, so a plain comparison of that sum with Length() would let this count
    // through.
    EXPECT_TRUE(FailsCheck([&] { d.Remove(1, ~0UL); },
                           "Dynamic<Item,ChunkSize,StorageManager>::Remove", "at+count<=Length()"));
    EXPECT_EQ(Items(d), (std::deque<char>{'a', 'b'})) << "a failed check changes nothing";
    Obrin::Dynamic<char, 0, Obrin::Unmanaged> zero;
    EXPECT_TRUE(FailsCheck([&] { zero.Append('x'); },
                           "Dynamic<Item,ChunkSize,StorageManager>::Resize", "ChunkSize"));
}

TEST(Dynamic, InsertsAndRemovalsMatchADequeAcrossTheRing)
{
    // Random edits near both ends and in the middle, checked against a deque
    // after every step; the ring wraps and grows and shrinks many times.
    std::mt19937 random(12345);
    Chars d;
    std::deque<char> model;
    for (int step = 0; step < 4000; ++step) {
        const char c = static_cast<char>('A' + step % 50);
        const unsigned long n = model.size();
        switch (random() % 6) {
            case 0:
                d.Append(c);
                model.push_back(c);
                break;
            case 1:
                d.Insert(c);
                model.push_front(c);
                break;
            case 2:
                if (n) {
                    const unsigned long before = random() % n;
                    d.Insert(c, before);
                    model.insert(model.begin() + before, c);
                }
                break;
            case 3:
                if (n) {
                    const unsigned long after = random() % n;
                    d.Append(c, after);
                    model.insert(model.begin() + after + 1, c);
                }
                break;
            default:
                if (n) {
                    const unsigned long at = random() % n;
                    // count lies between 0 and n - at, so at + count stays within n; the divisor
                    // of 1 to 3 makes short removals more frequent. With n = 10 and at = 7 the
                    // first remainder is 0 to 3.
                    const unsigned long count = random() % (n - at + 1) / (random() % 3 + 1);
                    d.Remove(at, count);
                    model.erase(model.begin() + at, model.begin() + at + count);
                }
                break;
        }
        ASSERT_EQ(Items(d), model) << "step " << step;
        ASSERT_EQ(d.Capacity(), d.Chunks() * 10);
        ASSERT_LE(d.Length(), d.Capacity());
    }
}

TEST(Dynamic, CopyAndSelfAssignment)
{
    Chars a;
    for (char c : std::string("hello")) a.Append(c);
    Chars b(a);
    // The items have to survive an assignment whose source is the object being overwritten.
    b = b;
    EXPECT_EQ(Items(b), Items(a));
    a.Append('!');
    EXPECT_EQ(b.Length(), 5u) << "copies never share storage";
    b = a;
    EXPECT_EQ(Items(b), Items(a));
}

} // namespace
