// The linked list with a remembered position, checked against a vector
// model through long mixed sequences, so that a cursor left stale by an
// insert or a removal shows up as a wrong item.
#include <Obrin/Unbounded.h>

#include <vector>

#include <gtest/gtest.h>
#include "exception_expect.h"

namespace {

typedef Obrin::Unbounded<int, Obrin::Unmanaged> List;

// A failed ASSERT returns only from this helper, so the calling test carries on after it. An empty
// model skips both loops.
void ExpectSame(const List& list, const std::vector<int>& model)
{
    ASSERT_EQ(list.Length(), model.size());
    for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(list.ItemAt(i), model[i]) << "index " << i;
    // Backwards too: the walk from the tail and from the cursor.
    for (size_t i = model.size(); i-- > 0;) ASSERT_EQ(list.ItemAt(i), model[i]) << "index " << i;
}

TEST(Unbounded, PositionalEditsMatchAVectorModel)
{
    List list;
    std::vector<int> model;
    // The fixed seed repeats the same sequence of edits on each run, so a failure can be
    // reproduced.
    unsigned seed = 12345;
    // Takes the upper bits because the low bits of such a generator repeat after short periods.
    // The range must not be zero, as it is a divisor.
    auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int step = 0; step < 3000; ++step) {
        unsigned op = next(6);
        int value = step;
        // An empty list is forced to append, which also keeps the size passed to next() below from
        // being zero.
        if (model.empty() || op == 0) {
            list.Append(value);
            model.push_back(value);
        } else if (op == 1) {
            // Append places the item after index `at`, hence the + 1 in the model: after index 0
            // of {5, 6} gives {5, v, 6}.
            unsigned at = next(static_cast<unsigned>(model.size()));
            list.Append(value, at);
            model.insert(model.begin() + at + 1, value);
        } else if (op == 2) {
            unsigned at = next(static_cast<unsigned>(model.size()));
            list.Insert(value, at);
            model.insert(model.begin() + at, value);
        } else if (op == 3) {
            unsigned at = next(static_cast<unsigned>(model.size()));
            // The count runs from 0 to the items left from `at`, so the range never passes the end
            // and empty removals occur too. The cap stops one removal from taking the whole of a
            // longer list.
            unsigned count = next(static_cast<unsigned>(model.size() - at) + 1);
            if (count > 3) count = 3;
            list.Remove(at, count);
            model.erase(model.begin() + at, model.begin() + at + count);
        } else {
            // Positional reads move the cursor to random places.
            unsigned at = next(static_cast<unsigned>(model.size()));
            ASSERT_EQ(list.ItemAt(at), model[at]);
        }
        // A full comparison reads every position and finishes at index 0. Doing it after each step
        // would keep disturbing the position that the edits are meant to leave behind.
        if (step % 97 == 0) ExpectSame(list, model);
    }
    ExpectSame(list, model);
}

TEST(Unbounded, EndsAndRemovingEverything)
{
    List list;
    list.Append(1);
    list.Append(2);
    list.Insert(0, 0);
    list.Append(3, 2); // after the last index: at the end
    EXPECT_EQ(list.First(), 0);
    EXPECT_EQ(list.Last(), 3);
    list.ItemAt(2) = 20;
    EXPECT_EQ(list.ItemAt(2), 20);
    list.Remove(1, 0);
    EXPECT_EQ(list.Length(), 4u);
    // Emptying the list must reset both ends; otherwise the append below would link to a removed
    // item, and First or Last would not give 7.
    list.Remove(0, 4);
    EXPECT_EQ(list.Length(), 0u);
    list.Append(7);
    EXPECT_EQ(list.First(), 7);
    EXPECT_EQ(list.Last(), 7);
}

TEST(Unbounded, CopiesAreIndependent)
{
    List a;
    for (int i = 0; i < 5; ++i) a.Append(i);
    List b(a);
    b.ItemAt(0) = 100;
    // Without a count, one item is removed.
    b.Remove(4);
    EXPECT_EQ(a.ItemAt(0), 0);
    EXPECT_EQ(a.Length(), 5u);
    a = b;
    EXPECT_EQ(a.Length(), 4u);
    EXPECT_EQ(a.ItemAt(0), 100);
    // Self-assignment must not release the items before copying them.
    a = a;
    EXPECT_EQ(a.Length(), 4u);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The function and condition texts must match what the failed check reports.
struct ListCheck {
    const char* name;
    void (*body)(List&);
    const char* function;
    const char* condition;
};

// Each body runs on a list of three items, so index 3 is the first one refused. In RemoveWrapping,
// ~0UL + 2 wraps to 1, which a plain sum would accept as within 3, so the check has to catch the
// overflow as well.
const ListCheck listChecks[] = {
    {"AppendAfterEnd", [](List& l) { l.Append(9, 3); }, "Unbounded<Item,StorageManager>::Append",
     "after<Length()"},
    {"InsertAtEnd", [](List& l) { l.Insert(9, 3); }, "Unbounded<Item,StorageManager>::Insert",
     "before<Length()"},
    {"RemovePastEnd", [](List& l) { l.Remove(2, 2); }, "Unbounded<Item,StorageManager>::Remove",
     "at+count<=Length()"},
    {"RemoveWrapping", [](List& l) { l.Remove(~0UL, 2); }, "Unbounded<Item,StorageManager>::Remove",
     "at+count<=Length()"},
    {"ItemAtEnd", [](List& l) { l.ItemAt(3); }, "Unbounded<Item,StorageManager>::ItemAt",
     "index<Length()"},
};

class UnboundedChecks : public ::testing::TestWithParam<ListCheck> {};

TEST_P(UnboundedChecks, RaiseAndLeaveTheListAsItWas)
{
    List list;
    for (int i = 0; i < 3; ++i) list.Append(i);
    EXPECT_TRUE(
        FailsCheck([&] { GetParam().body(list); }, GetParam().function, GetParam().condition));
    // A refused call must fail before it changes any link or the length.
    ASSERT_EQ(list.Length(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.ItemAt(i), i);
}

INSTANTIATE_TEST_SUITE_P(All, UnboundedChecks, ::testing::ValuesIn(listChecks),
                         [](const ::testing::TestParamInfo<ListCheck>& info) {
                             return info.param.name;
                         });

// Index 0 needs an existing item even for Insert and the positional Append, so an empty list can
// be started only by Append without a position. Remove(0, 0) passes because 0 + 0 <= 0.
TEST(Unbounded, EmptyListRefusesEvenIndexZero)
{
    List list;
    EXPECT_TRUE(FailsCheck([&] { list.Insert(1, 0); }, "Unbounded<Item,StorageManager>::Insert",
                           "before<Length()"));
    EXPECT_TRUE(FailsCheck([&] { list.Append(1, 0); }, "Unbounded<Item,StorageManager>::Append",
                           "after<Length()"));
    EXPECT_TRUE(
        FailsCheck([&] { list.First(); }, "Unbounded<Item,StorageManager>::First", "Length()"));
    EXPECT_TRUE(
        FailsCheck([&] { list.Last(); }, "Unbounded<Item,StorageManager>::Last", "Length()"));
    list.Remove(0, 0);
    EXPECT_EQ(list.Length(), 0u);
}

} // namespace
