// Strings whose ring of storage wraps: the characters lie in two runs, the
// end of the block and its start. Compare, the searches, the extractions and
// append work on those runs directly, so every case here is run with its
// texts stored at every slot of their blocks, which puts the seam at every
// index (before, inside and after a match, a window or a difference) and
// also gives the layouts with an empty second run.

#include <Obrin/AnsiString.h>
#include <Obrin/UnicodeString.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Obrin::AnsiString;
using Obrin::NotFound;
using Obrin::UnicodeString;

namespace {

// 8-bit test texts as either string type (the wide one through the ANSI
// code page, which leaves these texts' characters in order).
template <class S>
S Make(const std::string& text)
{
    S s;
    s = text.c_str();
    return s;
}
template <>
AnsiString Make<AnsiString>(const std::string& text)
{
    return AnsiString(text.c_str(), static_cast<unsigned long>(text.size()));
}

template <class S>
bool SameCharacters(const S& a, const S& b)
{
    if (a.Length() != b.Length()) return false;
    for (unsigned long i = 0; i < a.Length(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Sets `s` to `text` stored from slot `k` + 1 of its block (modulo the
// block; a full ring grows once on the way). Moving the first character to
// the end moves a text one slot along its ring, so the text starts out
// turned back by `k` characters. Copies of a string start afresh at the
// first slot of a new block, so each layout is made in place.
template <class S>
void Place(S& s, const std::string& text, unsigned long k)
{
    const size_t turn = text.empty() ? 0 : text.size() - k % text.size();
    s = Make<S>(text.substr(turn) + text.substr(0, turn));
    for (unsigned long i = 0; i < k && !s.IsEmpty(); ++i) {
        s.Append(s[0]);
        s.Remove(0, 1);
    }
}

// `text` stored from every slot of its block.
template <class S>
std::vector<S> EverySlot(const std::string& text)
{
    const S plain = Make<S>(text);
    S probe;
    Place(probe, text, 1);
    const unsigned long capacity = probe.GetStorage().Capacity();
    std::vector<S> out(capacity ? capacity : 1);
    for (unsigned long k = 0; k < out.size(); ++k) {
        Place(out[k], text, k + 1);
        EXPECT_TRUE(SameCharacters(out[k], plain)) << text;
        EXPECT_EQ(out[k].GetStorage().Capacity(), capacity) << text;
    }
    return out;
}

// True when the strings in `all` include a ring that wraps (a second run
// that is not empty), so a case really crossed a seam.
template <class S>
bool SomeWrap(const std::vector<S>& all)
{
    for (const S& s : all) {
        const typename S::Storage& d = s.GetStorage();
        if (d.Head() != 0 && d.Tail() != 1 && d.Tail() <= d.Head()) return true;
    }
    return false;
}

std::string Upper(std::string s)
{
    for (char& c : s) c = AnsiString::ToUpper(c);
    return s;
}

// ---- compare ------------------------------------------------------------

struct CompareCase {
    std::string name, a, b;
    unsigned long flags, expected;
    bool ansiOnly; // relies on the signed order of 8-bit characters
};

std::vector<CompareCase> CompareCases()
{
    // Long enough for the word-at-a-time comparison of both bitnesses.
    const std::string base = "thequickbrownfoxjumpsoverthelazydog0123456789";
    std::vector<CompareCase> cases = {
        {"equal", base, base, 0, 0, false},
        {"a prefix sorts first", base.substr(0, 30), base, 0, 1, false},
        {"the longer sorts last", base, base.substr(0, 44), 0, 2, false},
        {"upper case sorts first", Upper(base), base, 0, 1, false},
        {"equal without regard to case", Upper(base), base, 1, 0, false},
        {"equal without regard to case, either way", base, Upper(base), 1, 0, false},
    };
    for (unsigned long d : {0ul, 1ul, 7ul, 15ul, 16ul, 17ul, 31ul, 32ul, 33ul, 40ul, 44ul}) {
        std::string later = base;
        later[d] = static_cast<char>(later[d] + 1);
        const std::string at = " at " + std::to_string(d);
        cases.push_back({"smaller" + at, base, later, 0, 1, false});
        cases.push_back({"larger" + at, later, base, 0, 2, false});
        // Folding goes past every case difference to the real one.
        cases.push_back({"folded smaller" + at, base, Upper(later), 1, 1, false});
        cases.push_back({"folded larger" + at, Upper(later), base, 1, 2, false});
        std::string high = base;
        high[d] = '\xC0';
        cases.push_back({"0xC0 sorts first" + at, high, base, 0, 1, true});
    }
    std::string lower, upper; // аб...я and АБ...Я of code page 1251
    for (int i = 0; i < 42; ++i) {
        lower += static_cast<char>(0xE0 + i % 32);
        upper += static_cast<char>(0xC0 + i % 32);
    }
    cases.push_back({"Cyrillic without regard to case", lower, upper, 1, 0, false});
    return cases;
}

template <class S>
void CompareAtEverySeam(bool ansi)
{
    for (const CompareCase& c : CompareCases()) {
        if (c.ansiOnly && !ansi) continue;
        const std::vector<S> as = EverySlot<S>(c.a), bs = EverySlot<S>(c.b);
        ASSERT_TRUE(SomeWrap(as) && SomeWrap(bs)) << c.name;
        bool failed = false;
        for (size_t i = 0; i < as.size() && !failed; ++i)
            for (size_t j = 0; j < bs.size() && !failed; ++j) {
                const unsigned long got = as[i].Compare(bs[j], c.flags);
                if (got != c.expected) {
                    ADD_FAILURE() << c.name << ": " << got << " with the texts at slots "
                                  << as[i].GetStorage().Head() << " and "
                                  << bs[j].GetStorage().Head();
                    failed = true;
                }
            }
        const S plainB = Make<S>(c.b);
        for (const S& a : as) // against one contiguous text
            EXPECT_EQ(a.Compare(plainB.CharPointer(), c.flags), c.expected)
                << c.name << " at slot " << a.GetStorage().Head();
    }
}

TEST(StringRuns, AnsiCompareAtEverySeam)
{
    CompareAtEverySeam<AnsiString>(true);
}
TEST(StringRuns, UnicodeCompareAtEverySeam)
{
    CompareAtEverySeam<UnicodeString>(false);
}

// ---- searches -----------------------------------------------------------

enum SearchOp {
    first,
    last,
    firstOf,
    lastOf,
    firstNotOf,
    lastNotOf,
    firstOfSet,
    lastOfSet,
    firstNotOfSet,
    lastNotOfSet
};

struct SearchCase {
    SearchOp op;
    const char* what; // the text or set; its first character for the one-character forms
    unsigned long start, count, expected;
};

//                           0         1         2
//                           01234567890123456789012
const char* const searched = "one two; one three; one";

const SearchCase searchCases[] = {
    {first, "one t", 0, 0, 0},
    {first, "e th", 0, 0, 11},
    {first, "one", 1, 0, 9},
    {first, "one", 9, 3, 9}, // the window is the match
    {first, "one", 9, 2, NotFound},
    {first, "one", 10, 0, 20},
    {first, "three;", 0, 0, 13},
    {first, "; one", 0, 0, 7},
    {first, "one;", 0, 0, NotFound}, // near misses only
    {first, "one two; one three; one", 0, 0, 0},
    {last, "one", 0, 0, 20},
    {last, "one", 19, 0, 9},
    {last, "one", 11, 3, 9}, // the window is the match
    {last, "one", 11, 2, NotFound},
    {last, "one t", 0, 0, 9},
    {last, "e t", 0, 0, 11},
    {last, "one two; one three; one", 0, 0, 0},
    {firstOf, ";", 0, 0, 7},
    {firstOf, ";", 8, 0, 18},
    {firstOf, "o", 10, 10, NotFound},
    {firstOf, "o", 10, 11, 20},
    {firstOf, "z", 0, 0, NotFound},
    {lastOf, ";", 0, 0, 18},
    {lastOf, ";", 17, 0, 7},
    {lastOf, "o", 19, 10, NotFound},
    {lastOf, "o", 19, 11, 9},
    {firstNotOf, " ", 3, 0, 4},
    {firstNotOf, "e", 16, 2, NotFound}, // the window ends before index 18
    {firstNotOf, "e", 16, 3, 18},
    {lastNotOf, "e", 0, 0, 21},
    {lastNotOf, ";", 18, 1, NotFound},
    {firstOfSet, "; ", 0, 0, 3},
    {lastOfSet, "wh", 0, 0, 14},
    {firstNotOfSet, "one tw", 0, 0, 7},
    {lastNotOfSet, "one ", 0, 0, 18},
    {firstOfSet, "xyz", 0, 0, NotFound},
    {firstOfSet, ";", 8, 10, NotFound},
    {firstNotOfSet, "one", 9, 3, NotFound},
    {firstNotOfSet, "one", 9, 4, 12},
    {lastNotOfSet, "one", 11, 3, NotFound},
    {lastNotOfSet, "one", 11, 4, 8},
};

template <class S>
unsigned long Search(const S& s, const SearchCase& c, const S& what)
{
    const auto ch = what[0];
    switch (c.op) {
        case first: return s.FindFirst(what, c.start, c.count);
        case last: return s.FindLast(what, c.start, c.count);
        case firstOf: return s.FindFirstOf(ch, c.start, c.count);
        case lastOf: return s.FindLastOf(ch, c.start, c.count);
        case firstNotOf: return s.FindFirstNotOf(ch, c.start, c.count);
        case lastNotOf: return s.FindLastNotOf(ch, c.start, c.count);
        case firstOfSet: return s.FindFirstOf(what, c.start, c.count);
        case lastOfSet: return s.FindLastOf(what, c.start, c.count);
        case firstNotOfSet: return s.FindFirstNotOf(what, c.start, c.count);
        case lastNotOfSet: return s.FindLastNotOf(what, c.start, c.count);
    }
    return 0;
}

template <class S>
void SearchAtEverySeam()
{
    const std::vector<S> texts = EverySlot<S>(searched);
    ASSERT_TRUE(SomeWrap(texts));
    for (const SearchCase& c : searchCases) {
        // The text or set searched for wraps too.
        const std::vector<S> whats = EverySlot<S>(c.what);
        bool failed = false;
        for (size_t i = 0; i < texts.size() && !failed; ++i)
            for (size_t j = 0; j < whats.size() && !failed; ++j) {
                const unsigned long got = Search(texts[i], c, whats[j]);
                if (got != c.expected) {
                    ADD_FAILURE() << "search " << c.op << " of '" << c.what << "' " << c.start
                                  << "," << c.count << " gives " << got << ", not " << c.expected
                                  << ", with the texts at slots " << texts[i].GetStorage().Head()
                                  << " and " << whats[j].GetStorage().Head();
                    failed = true;
                }
            }
    }
}

TEST(StringRuns, AnsiSearchesAtEverySeam)
{
    SearchAtEverySeam<AnsiString>();
}
TEST(StringRuns, UnicodeSearchesAtEverySeam)
{
    SearchAtEverySeam<UnicodeString>();
}

// ---- extraction and append --------------------------------------------------

TEST(StringRuns, ExtractionAtEverySeam)
{
    const std::string text = searched;
    struct Case {
        unsigned long start, count;
    };
    const Case cases[] = {{0, 0}, {0, 23}, {5, 10}, {12, 0}, {22, 1}, {3, 1}, {0, 1}, {1, 21}};
    for (const AnsiString& s : EverySlot<AnsiString>(text)) {
        const unsigned long slot = s.GetStorage().Head();
        for (const Case& c : cases) {
            const std::string expected =
                text.substr(c.start, c.count ? c.count : std::string::npos);
            const AnsiString sub = s.Substring(c.start, c.count);
            EXPECT_EQ(std::string(sub.CharPointer(), sub.Length()), expected)
                << c.start << "," << c.count << " at slot " << slot;
            EXPECT_EQ(sub.GetStorage().Capacity(),
                      AnsiString(expected.c_str()).GetStorage().Capacity())
                << c.start << "," << c.count << " at slot " << slot;

            char buffer[32];
            s.Copy(buffer, c.start, c.count);
            EXPECT_STREQ(buffer, expected.c_str())
                << c.start << "," << c.count << " at slot " << slot;

            char filled[30];
            s.CopyAndFill(filled, sizeof(filled), '*', c.start, c.count);
            const std::string fit = text.substr(c.start, c.count ? c.count : sizeof(filled));
            EXPECT_EQ(std::string(filled, sizeof(filled)),
                      fit + std::string(sizeof(filled) - fit.size(), '*'))
                << c.start << "," << c.count << " at slot " << slot;
        }
    }
}

// Appending onto and from wrapped rings gives the text and the block that
// appending the characters one at a time gives: texts that fit (and then
// may continue at the start of the block) and texts that make it grow.
TEST(StringRuns, AppendAtEverySeam)
{
    const std::string left = "one two; one";
    const unsigned long slots = EverySlot<AnsiString>(left).size();
    for (const std::string& add :
         {std::string(" three; one"), std::string("!"), std::string("three"), left + left}) {
        const std::vector<AnsiString> adds = EverySlot<AnsiString>(add);
        for (unsigned long k = 1; k <= slots; ++k) {
            AnsiString single;
            Place(single, left, k);
            for (char c : add) single.Append(c);
            for (const AnsiString& a : adds) {
                AnsiString bulk;
                Place(bulk, left, k);
                bulk += a;
                EXPECT_TRUE(SameCharacters(bulk, single))
                    << add << " at slots " << k << " and " << a.GetStorage().Head();
                EXPECT_EQ(bulk.GetStorage().Capacity(), single.GetStorage().Capacity()) << add;
                EXPECT_EQ(bulk.GetStorage().Chunks(), single.GetStorage().Chunks()) << add;
            }
            AnsiString text;
            Place(text, left, k);
            text += add.c_str();
            EXPECT_TRUE(SameCharacters(text, single)) << add << " at slot " << k;
            EXPECT_EQ(text.GetStorage().Capacity(), single.GetStorage().Capacity()) << add;
        }
    }
}

} // namespace
