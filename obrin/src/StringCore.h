/*
 * Implements comparing, searching, cutting, editing and number conversion once for narrow and wide
 * strings. A string keeps its characters in a ring, so reading goes through a View of the ring's
 * two contiguous runs, while edits work on the storage itself. The string may also hold a cached C
 * text, which edits must drop before they change the characters. Views are plain pointers into the
 * ring and must not be used after its storage changes. Searches take a start and a count, where a
 * count of 0 means no limit, and give NotFound on failure.
 */
#pragma once
// The algorithms shared by AnsiString and UnicodeString, written once over
// the character type. A Traits class gives the string type, the character
// order of Compare, the character tests and the Function texts of checks.

#include <Obrin/AnsiString.h>
#include <Obrin/UnicodeString.h>

#include <cstdint>
#include <cstring>

namespace Obrin {

// The one place where the algorithms touch a string's items, text and DropText, so a string class
// that keeps these private needs to befriend just this struct.
struct StringCoreAccess {
    template <class S>
    static typename S::Storage& Items(S& s) noexcept
    {
        return s.items;
    }
    template <class S>
    static const typename S::Storage& Items(const S& s) noexcept
    {
        return s.items;
    }
    // Takes a const string because the cached text is not part of the value: dropping it leaves
    // the characters as they are.
    template <class S>
    static void Drop(const S& s) noexcept
    {
        s.DropText();
    }
    // Returns a reference to the pointer itself, so it can be replaced through a const string too.
    // This needs text to be mutable, since auto*& does not bind to a const pointer.
    template <class S>
    static auto*& Text(const S& s) noexcept
    {
        return s.text;
    }
};

namespace core {

// A read-only view of characters: the two runs of a ring, or one C text.
template <class C>
struct View {
    // Characters 0 to n1 - 1 lie at p1, the rest at p2, and n is n1 + n2. With the runs "ab" and
    // "cde", index 3 is p2[1], the 'd'.
    const C* p1 = nullptr;
    unsigned long n1 = 0;
    const C* p2 = nullptr;
    unsigned long n2 = 0;
    unsigned long n = 0;

    View() = default;
    explicit View(const Dynamic<C, 10, Unmanaged>& d)
    {
        d.Runs(p1, n1, p2, n2);
        n = n1 + n2;
    }
    // A contiguous text is a view with an empty second run; p2 stays null and is not reached for
    // indexes below len.
    View(const C* p, unsigned long len) : p1(p), n1(len), n(len) {}
    C operator[](unsigned long i) const noexcept { return i < n1 ? p1[i] : p2[i - n1]; }

    // The contiguous characters from index i (< n) to the end of its run:
    // sets `p` to character i and returns how many follow in that run.
    unsigned long Piece(unsigned long i, const C*& p) const noexcept
    {
        if (i < n1) {
            p = p1 + i;
            return n1 - i;
        }
        // n - i is what remains of the second run, because n = n1 + n2.
        p = p2 + (i - n1);
        return n - i;
    }
};

// Length of a zero-terminated text; null counts as empty.
template <class C>
unsigned long TextLength(const C* s) noexcept
{
    unsigned long n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}
// Overload resolution prefers this non-template for char, so narrow texts use strlen.
inline unsigned long TextLength(const char* s) noexcept
{
    return s ? static_cast<unsigned long>(std::strlen(s)) : 0;
}

// One machine word from any address.
inline std::uintptr_t LoadWord(const void* p) noexcept
{
    // memcpy avoids the alignment and aliasing rules that reading through a cast pointer would
    // break.
    std::uintptr_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

// Index of the first difference between p[0, n) and q[0, n), or n. Four
// machine words are compared at a time, then the characters of the block
// that differs.
template <class C>
unsigned long FirstDifference(const C* p, const C* q, unsigned long n) noexcept
{
    constexpr unsigned long w = sizeof(std::uintptr_t);
    // With 8-byte words a block is 32 narrow or 16 wide characters; with 4-byte words it is half
    // of that.
    constexpr unsigned long perBlock = 4 * w / sizeof(C);
    unsigned long i = 0;
    for (; i + perBlock <= n; i += perBlock) {
        const char* a = reinterpret_cast<const char*>(p + i);
        const char* b = reinterpret_cast<const char*>(q + i);
        // XOR gives zero for equal words, and the OR of all four is zero only if the whole block
        // is equal, so each block costs one branch.
        const std::uintptr_t d = (LoadWord(a) ^ LoadWord(b)) | (LoadWord(a + w) ^ LoadWord(b + w)) |
                                 (LoadWord(a + 2 * w) ^ LoadWord(b + 2 * w)) |
                                 (LoadWord(a + 3 * w) ^ LoadWord(b + 3 * w));
        if (d != 0) break;
    }
    // Serves both the tail shorter than a block and the block that ended the loop above. With
    // 32-character blocks, n = 40 and a difference at 35, it starts at 32 and returns 35.
    for (; i < n; ++i)
        if (p[i] != q[i]) return i;
    return n;
}

// Index of the first `c` in p[0, n), or n.
template <class C>
unsigned long FindChar(const C* p, unsigned long n, C c) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        if (p[i] == c) return i;
    return n;
}
inline unsigned long FindChar(const char* p, unsigned long n, char c) noexcept
{
    // An empty run may have a null pointer, which memchr must not be given even for a length of 0.
    const void* hit = n == 0 ? nullptr : std::memchr(p, static_cast<unsigned char>(c), n);
    return hit ? static_cast<unsigned long>(static_cast<const char*>(hit) - p) : n;
}

// Copies v[start, start + count) to `to`, a run at a time.
template <class C>
void CopyOut(const View<C>& v, unsigned long start, unsigned long count, C* to) noexcept
{
    // The range must lie inside the view, and no terminating zero is added. From the runs "ab" and
    // "cde", start 1 and count 3 copy "b" in the first pass and "cd" in the second.
    while (count != 0) {
        const C* p;
        unsigned long k = v.Piece(start, p);
        if (k > count) k = count;
        std::memcpy(to, p, static_cast<size_t>(k) * sizeof(C));
        to += k;
        start += k;
        count -= k;
    }
}

// Holds no data of its own: each function works on the strings it is given, and T supplies the
// character rules and check texts.
template <class T>
struct Core {
    typedef typename T::Char C;
    typedef typename T::String S;
    typedef typename S::Storage Storage;

    static Storage& Items(S& s) noexcept { return StringCoreAccess::Items(s); }
    static const Storage& Items(const S& s) noexcept { return StringCoreAccess::Items(s); }
    static View<C> Of(const S& s) { return View<C>(Items(s)); }

    // True when `p` points into the cached text of `s`, which the next
    // change frees; such operands are copied first.
    static bool IntoText(const S& s, const C* p) noexcept
    {
        const C* t = StringCoreAccess::Text(s);
        if (!t || !p) return false;
        // Compared as integers because ordering pointers into different arrays is unspecified.
        const auto a = reinterpret_cast<std::uintptr_t>(p);
        const auto b = reinterpret_cast<std::uintptr_t>(t);
        // The end is included, as that is the address of the terminating zero: a pointer to it is
        // an empty text that also dies with the cache.
        return a >= b && a <= b + s.Length() * sizeof(C);
    }

    // ---- comparison -----------------------------------------------------
    static unsigned long Compare(const View<C>& a, const View<C>& b, unsigned long flags)
    {
        // Returns 0 for equal, 1 when a comes first and 2 when b does. Bit 0 of flags ignores
        // case.
        const unsigned long n = a.n < b.n ? a.n : b.n;
        const bool fold = (flags & 1) != 0;
        // Equal characters are equal in either case too, so only the places
        // where the two differ need mapping and ordering.
        for (unsigned long i = CommonRun(a, 0, b, 0, n); i < n;
             i += 1 + CommonRun(a, i + 1, b, i + 1, n - i - 1)) {
            // When folding makes the two equal, the loop skips this character and the equal run
            // after it. "aBc" against "abc" stops at 1, maps both to 'B', moves on to 3 and ends
            // as equal.
            C x = a[i], y = b[i];
            if (fold) {
                x = T::Upper(x);
                y = T::Upper(y);
            }
            // Keys are compared instead of characters because the two string types order
            // differently: the narrow byte 0xE9 has key -23 and comes before 'a'.
            const long kx = T::Key(x), ky = T::Key(y);
            if (kx < ky) return 1;
            if (kx > ky) return 2;
        }
        // One text is a prefix of the other here, so the shorter one comes first.
        if (a.n == b.n) return 0;
        return a.n < b.n ? 1 : 2;
    }

    // Length of the common prefix of a[ai, ai + len) and b[bi, bi + len),
    // compared a contiguous piece at a time (each view has at most two).
    static unsigned long CommonRun(const View<C>& a, unsigned long ai, const View<C>& b,
                                   unsigned long bi, unsigned long len) noexcept
    {
        unsigned long done = 0;
        while (done < len) {
            const C* pa;
            const C* pb;
            // k becomes the longest stretch that is contiguous in both views. Runs of 2 + 3
            // against runs of 4 + 1 are compared in steps of 2, 2 and 1.
            unsigned long k = len - done;
            const unsigned long la = a.Piece(ai + done, pa);
            const unsigned long lb = b.Piece(bi + done, pb);
            if (la < k) k = la;
            if (lb < k) k = lb;
            const unsigned long d = FirstDifference(pa, pb, k);
            done += d;
            // A difference inside the step ends the prefix; otherwise the next step begins where a
            // run ended.
            if (d < k) break;
        }
        return done;
    }

    // ---- search windows -------------------------------------------------
    // Forward window [begin, end); false when the search ends at once.
    static bool Forward(unsigned long n, unsigned long start, unsigned long count,
                        unsigned long& begin, unsigned long& end) noexcept
    {
        if (n == 0 || start >= n) return false;
        begin = start;
        // Comparing count with n - start avoids the sum start + count, which could wrap. For n =
        // 10 and start = 4, a count of 3 gives [4, 7), while 0 or 20 gives [4, 10).
        end = (count == 0 || count > n - start) ? n : start + count;
        return true;
    }
    // Backward window [low, last].
    static bool Backward(unsigned long n, unsigned long start, unsigned long count,
                         unsigned long& low, unsigned long& last) noexcept
    {
        if (n == 0 || start >= n) return false;
        // A start of 0 stands for the last character. For n = 10, start = 6 and count = 3 the
        // window is 4 to 6, both included.
        last = start == 0 ? n - 1 : start;
        low = (count == 0 || count > last + 1) ? 0 : last + 1 - count;
        return true;
    }

    // The first index in [begin, end) whose character satisfies `pred`, or
    // NotFound; each run of the ring is walked as a plain array.
    template <class Pred>
    static unsigned long ScanRuns(const View<C>& v, unsigned long begin, unsigned long end,
                                  Pred pred)
    {
        unsigned long i = begin;
        if (i < v.n1) {
            // The first loop leaves i at end or at n1, so the second one either does nothing or
            // carries on with the second run.
            const unsigned long stop = end < v.n1 ? end : v.n1;
            for (const C* p = v.p1; i < stop; ++i)
                if (pred(p[i])) return i;
        }
        for (const C* p = v.p2; i < end; ++i)
            if (pred(p[i - v.n1])) return i;
        return NotFound;
    }
    // The same from `last` down to `low`.
    template <class Pred>
    static unsigned long ScanRunsBack(const View<C>& v, unsigned long low, unsigned long last,
                                      Pred pred)
    {
        // Keeping i one past the index lets the loops stop at a low of 0 without an unsigned value
        // going below zero.
        unsigned long i = last + 1; // one past the next index to test
        if (i > v.n1) {
            const unsigned long stop = low > v.n1 ? low : v.n1;
            for (const C* p = v.p2; i > stop;)
                if (pred(p[--i - v.n1])) return i;
        }
        // Here i is at most n1, or equals low if the window lies wholly in the second run; then
        // this loop does nothing.
        for (const C* p = v.p1; i > low;)
            if (pred(p[--i])) return i;
        return NotFound;
    }

    // The first `c` in [begin, end), or NotFound.
    static unsigned long FindCharIn(const View<C>& v, unsigned long begin, unsigned long end,
                                    C c) noexcept
    {
        // Gives what ScanRuns would with an equality test, but through FindChar, whose narrow
        // overload uses memchr.
        while (begin < end) {
            const C* p;
            unsigned long k = v.Piece(begin, p);
            if (k > end - begin) k = end - begin;
            const unsigned long hit = FindChar(p, k, c);
            if (hit < k) return begin + hit;
            begin += k;
        }
        return NotFound;
    }

    // Finds the first match that lies wholly inside the window. An empty `what` is not found.
    static unsigned long FindFirst(const S& str, const S& what, unsigned long start,
                                   unsigned long count)
    {
        const View<C> s = Of(str), w = Of(what);
        unsigned long begin, end;
        // Refusing a text longer than the window also keeps end - w.n below from wrapping.
        if (!Forward(s.n, start, count, begin, end) || w.n == 0 || w.n > end - begin)
            return NotFound;
        // Candidates start at begin .. end - w.n; each is found by its first
        // character and then checked in full.
        const unsigned long stop = end - w.n + 1;
        const C first = w[0];
        for (unsigned long p = begin; p < stop; ++p) {
            p = FindCharIn(s, p, stop, first);
            if (p == NotFound) break;
            // The first character already matches, so the rest is compared. For a one-character
            // text that rest is empty and the match stands.
            if (CommonRun(s, p + 1, w, 1, w.n - 1) == w.n - 1) return p;
        }
        return NotFound;
    }

    static unsigned long FindLast(const S& str, const S& what, unsigned long start,
                                  unsigned long count)
    {
        const View<C> s = Of(str), w = Of(what);
        unsigned long low, last;
        if (!Backward(s.n, start, count, low, last) || w.n == 0 || w.n > last - low + 1)
            return NotFound;
        const C first = w[0];
        // Starts at the last place where the whole text still ends by `last`: with last = 9 and
        // three characters that is 7.
        for (unsigned long p = last + 1 - w.n;; --p) {
            p = ScanRunsBack(s, low, p, [first](C x) { return x == first; });
            if (p == NotFound) break;
            if (CommonRun(s, p + 1, w, 1, w.n - 1) == w.n - 1) return p;
            // Stops before --p would step below low, which for low = 0 would wrap.
            if (p == low) break;
        }
        return NotFound;
    }

    // An empty set contains nothing, so FirstOf finds no character and FirstNotOf gives the first
    // one of the window.
    static bool InSet(const View<C>& set, C c) noexcept
    {
        return ScanRuns(set, 0, set.n, [c](C x) { return x == c; }) != NotFound;
    }

    // Forward and backward scans with a predicate on one character.
    template <class Pred>
    static unsigned long ScanForward(const S& str, unsigned long start, unsigned long count,
                                     Pred pred)
    {
        const View<C> s = Of(str);
        unsigned long begin, end;
        if (!Forward(s.n, start, count, begin, end)) return NotFound;
        return ScanRuns(s, begin, end, pred);
    }
    template <class Pred>
    static unsigned long ScanBackward(const S& str, unsigned long start, unsigned long count,
                                      Pred pred)
    {
        const View<C> s = Of(str);
        unsigned long low, last;
        if (!Backward(s.n, start, count, low, last)) return NotFound;
        return ScanRunsBack(s, low, last, pred);
    }

    // Uses FindCharIn instead of a predicate scan, so narrow strings get memchr.
    static unsigned long FirstOf(const S& str, C c, unsigned long start, unsigned long count)
    {
        const View<C> s = Of(str);
        unsigned long begin, end;
        if (!Forward(s.n, start, count, begin, end)) return NotFound;
        return FindCharIn(s, begin, end, c);
    }
    static unsigned long FirstNotOf(const S& s, C c, unsigned long start, unsigned long count)
    {
        return ScanForward(s, start, count, [c](C x) { return x != c; });
    }
    static unsigned long LastOf(const S& s, C c, unsigned long start, unsigned long count)
    {
        return ScanBackward(s, start, count, [c](C x) { return x == c; });
    }
    static unsigned long LastNotOf(const S& s, C c, unsigned long start, unsigned long count)
    {
        return ScanBackward(s, start, count, [c](C x) { return x != c; });
    }
    static unsigned long FirstOf(const S& s, const S& set, unsigned long start, unsigned long count)
    {
        // The view of the set is built once, outside the predicate; each tested character then
        // walks the set until it is found.
        const View<C> v = Of(set);
        return ScanForward(s, start, count, [&v](C x) { return InSet(v, x); });
    }
    static unsigned long FirstNotOf(const S& s, const S& set, unsigned long start,
                                    unsigned long count)
    {
        const View<C> v = Of(set);
        return ScanForward(s, start, count, [&v](C x) { return !InSet(v, x); });
    }
    static unsigned long LastOf(const S& s, const S& set, unsigned long start, unsigned long count)
    {
        const View<C> v = Of(set);
        return ScanBackward(s, start, count, [&v](C x) { return InSet(v, x); });
    }
    static unsigned long LastNotOf(const S& s, const S& set, unsigned long start,
                                   unsigned long count)
    {
        const View<C> v = Of(set);
        return ScanBackward(s, start, count, [&v](C x) { return !InSet(v, x); });
    }

    // ---- extraction -----------------------------------------------------
    // `out` = characters [start, start+count) of `s`, already checked.
    static void Cut(const S& s, S& out, unsigned long start, unsigned long count)
    {
        // Clearing `out` would destroy the source when both are one string, so the result is built
        // in a copy first.
        if (&out == &s) {
            S copy;
            Cut(s, copy, start, count);
            out = copy;
            return;
        }
        out.Clear();
        const View<C> v = Of(s);
        // At most two pieces of the ring fall in the range; they go in with
        // one allocation.
        if (start < v.n1) {
            // The part in the first run, with the remainder taken from the start of the second.
            // For the runs "ab" and "cde", start 1 and count 3 give k = 1 and two characters from
            // p2.
            const unsigned long k = count < v.n1 - start ? count : v.n1 - start;
            Items(out).AppendRuns(v.p1 + start, k, v.p2, count - k);
        } else {
            Items(out).AppendItems(v.p2 + (start - v.n1), count);
        }
    }

    static void Substring(const S& s, S& out, unsigned long start, unsigned long count)
    {
        const unsigned long n = s.Length();
        // start <= n is tested first, so n - start cannot wrap. A start equal to the length is
        // allowed and gives an empty text; a count beyond the end fails here, where Copy shortens
        // it.
        OBRIN_CHECKC_TEXT(T::Substring, start <= n && count <= n - start, "start+count<=Length()");
        Cut(s, out, start, count == 0 ? n - start : count);
    }

    static void Copy(const S& s, C* buffer, unsigned long start, unsigned long count)
    {
        OBRIN_CHECKC_TEXT(T::Copy, buffer != nullptr, "str");
        const unsigned long n = s.Length();
        // An empty string gives an empty text for any start, which the check below would refuse.
        if (n == 0) {
            buffer[0] = 0;
            return;
        }
        OBRIN_CHECKC_TEXT(T::Copy, start < n, "start<Length()");
        // The buffer must have room for the count settled here plus the terminating zero.
        if (count == 0 || count > n - start) count = n - start;
        CopyOut(Of(s), start, count, buffer);
        buffer[count] = 0;
    }

    // Writes exactly `length` characters and adds no terminating zero. "abc" with length 5 and
    // fill '.' gives "abc..". For an empty string start is not checked and the buffer is all fill.
    static void CopyAndFill(const S& s, C* buffer, unsigned long length, C fill,
                            unsigned long start, unsigned long count)
    {
        OBRIN_CHECKC_TEXT(T::CopyAndFill, buffer != nullptr, "str");
        if (length == 0) return;
        const unsigned long n = s.Length();
        unsigned long k = 0;
        if (n != 0) {
            OBRIN_CHECKC_TEXT(T::CopyAndFill, start < n, "start<Length()");
            k = count == 0 ? length : count;
            if (k > n - start) k = n - start;
            if (k > length) // never write past the caller's `length` bytes
                k = length;
            CopyOut(Of(s), start, k, buffer);
        }
        for (unsigned long i = k; i < length; ++i) buffer[i] = fill;
    }

    // ---- editing ----------------------------------------------------------
    static void InsertFront(S& s, const C* p, unsigned long m)
    {
        // p must not point into the cached text of s, because Drop frees it; IntoText detects that
        // case.
        if (m == 0) return;
        StringCoreAccess::Drop(s);
        Storage& d = Items(s);
        if (d.Length() == 0) {
            d.AppendItems(p, m);
            return;
        }
        // Each further character goes in behind the one before it, which keeps the order: "xy"
        // before "ab" gives "xab", then "xyab".
        d.Insert(p[0]);
        for (unsigned long i = 1; i < m; ++i) d.Insert(p[i], i);
    }
    static void InsertAt(S& s, const C* p, unsigned long m, unsigned long before)
    {
        StringCoreAccess::Drop(s);
        // The position moves on with each character; a fixed one would insert the text reversed.
        for (unsigned long i = 0; i < m; ++i) Items(s).Insert(p[i], before + i);
    }
    static void AppendAfter(S& s, const C* p, unsigned long m, unsigned long after)
    {
        StringCoreAccess::Drop(s);
        // Likewise here: "xy" after index 0 of "ab" gives "axb", then "axyb".
        for (unsigned long i = 0; i < m; ++i) Items(s).Append(p[i], after + i);
    }
    static void AppendEnd(S& s, const C* p, unsigned long m)
    {
        StringCoreAccess::Drop(s);
        Items(s).AppendItems(p, m);
    }
    static void AppendEnd(S& s, const S& other)
    {
        StringCoreAccess::Drop(s);
        Items(s).AppendItems(Items(other));
    }
    static void Overwrite(S& s, unsigned long at, const View<C>& v)
    {
        // The length stays the same, so at + v.n must not exceed it, and v must not view the
        // cached text dropped here.
        StringCoreAccess::Drop(s);
        Storage& d = Items(s);
        for (unsigned long i = 0; i < v.n; ++i) d.At(at + i) = v[i];
    }

    static void Truncate(S& s, unsigned long at)
    {
        const unsigned long count = s.Length();
        OBRIN_CHECKC(T::Truncate, at<=count);
        // Cutting at the current length changes nothing, so the cached text survives.
        if (at < count) {
            StringCoreAccess::Drop(s);
            Items(s).Remove(at, count - at);
        }
    }

    // Limits s to maxLength characters, ending a shortened text with `tail`, and returns whether
    // the result fits.
    static bool Shorten(S& s, unsigned long maxLength, const S& tail)
    {
        if (maxLength == 0) {
            s.Clear();
            return true;
        }
        // The tail alone would exceed the limit, so s is left as it is.
        if (maxLength < tail.Length()) return s.Length() <= maxLength;
        if (s.Length() > maxLength) {
            const S keep(tail); // tail may be s itself
            // "abcdefgh" with a limit of 5 and the tail "..." is cut to "ab" and becomes "ab...".
            Truncate(s, maxLength - keep.Length());
            AppendEnd(s, keep);
        }
        return true;
    }

    static bool Break(S& s, unsigned long at, S& rest, const S& delimiters, bool dropDelimiter,
                      bool fromEnd)
    {
        // `rest` is cleared before s is read, so it must be a different string.
        rest.Clear();
        const unsigned long n = s.Length();
        if (at == 0 || (fromEnd && n <= at)) return false;
        // From the end, the search runs back from index `at`; otherwise it takes the first
        // delimiter of the whole text. "hello big world" with at = 11 and a space as delimiter
        // breaks from the end at index 9.
        unsigned long c = fromEnd ? LastOf(s, delimiters, at, 0) : FirstOf(s, delimiters, 0, 0);
        if (c == NotFound) {
            if (n <= at) return false;
            // Without a delimiter the text is cut after `at` characters: "abcdef" with at = 4
            // gives "abcd" and "ef". Character c is then ordinary text and must not be dropped.
            c = at - 1;
            dropDelimiter = false;
        }
        // The rest has to be taken before Truncate removes it from s.
        if (c + 1 < n) Cut(s, rest, c + 1, n - c - 1);
        Truncate(s, dropDelimiter ? c : c + 1);
        return true;
    }

    static bool BreakCRLF(S& s, S& rest, const S& lineEnds)
    {
        const unsigned long a = FirstOf(s, lineEnds, 0, 0);
        if (a == NotFound) {
            rest.Clear();
            return false;
        }
        const View<C> v = Of(s);
        const C cr = C('\r'), lf = C('\n');
        unsigned long d = a + 1;
        // CR LF and LF CR count as one line end, but two equal characters as two: "a\n\nb" leaves
        // "\nb" as the rest.
        if (d < v.n && ((v[a] == cr && v[d] == lf) || (v[a] == lf && v[d] == cr))) d = a + 2;
        if (d < v.n)
            Cut(s, rest, d, v.n - d);
        else
            rest.Clear();
        Truncate(s, a);
        return true;
    }

    static void Merge(S& s, const S& part, const S& separator)
    {
        // The separator goes only between two non-empty texts: "a" and "b" with ", " give "a, b",
        // while an empty side adds nothing.
        if (s.IsEmpty()) {
            s = part;
        } else if (!part.IsEmpty()) {
            const S p(part), sep(separator); // either may be s itself
            AppendEnd(s, sep);
            AppendEnd(s, p);
        }
    }

    static void Align(S& s, unsigned long width, StringAlignment alignment, C fill)
    {
        const unsigned long n = s.Length();
        // Text that is already wide enough is not shortened.
        if (width == 0 || n >= width) return;
        const unsigned long k = width - n;
        unsigned long front = 0;
        // Other alignments centre the text, with the odd character behind it: "abc" in width 6
        // gets one fill in front and two after.
        if (alignment == saRight)
            front = k;
        else if (alignment != saLeft)
            front = k / 2;
        StringCoreAccess::Drop(s);
        Storage& d = Items(s);
        for (unsigned long i = 0; i < front; ++i) d.Insert(fill);
        for (unsigned long i = front; i < k; ++i) d.Append(fill);
    }

    static void TrimLeft(S& s)
    {
        const unsigned long i = FirstNotOf(s, C(' '), 0, 0);
        // Covers both an empty string and one of spaces only. Tabs and other white space are not
        // trimmed.
        if (i == NotFound) {
            StringCoreAccess::Drop(s);
            Items(s).Clear();
        } else if (i > 0) {
            StringCoreAccess::Drop(s);
            Items(s).Remove(0, i);
        }
    }
    static void TrimRight(S& s)
    {
        const unsigned long i = LastNotOf(s, C(' '), 0, 0);
        if (i == NotFound) {
            StringCoreAccess::Drop(s);
            Items(s).Clear();
        } else {
            // Without trailing spaces i + 1 is the length, and Truncate does nothing.
            Truncate(s, i + 1);
        }
    }

    static void Reverse(S& s)
    {
        StringCoreAccess::Drop(s);
        Storage& d = Items(s);
        const unsigned long n = d.Length();
        // Swapping pairs up to n / 2 leaves the middle character of an odd length in place.
        for (unsigned long i = 0; i < n / 2; ++i) {
            const C t = d.At(i);
            d.At(i) = d.At(n - 1 - i);
            d.At(n - 1 - i) = t;
        }
    }

    template <class Map>
    static void MapAll(S& s, Map map)
    {
        StringCoreAccess::Drop(s);
        Storage& d = Items(s);
        const unsigned long n = d.Length();
        // Each character maps to exactly one, so the length cannot change.
        for (unsigned long i = 0; i < n; ++i) d.At(i) = map(d.At(i));
    }

    // ---- numbers ----------------------------------------------------------
    // Digits of a 32-bit pattern in `radix`, optionally after a minus sign.
    static void Digits(S& out, unsigned long magnitude, bool minus, int radix)
    {
        // The longest result is 32 binary digits and a sign, 33 characters.
        C buffer[40];
        int k = 40;
        // Remainders come lowest digit first, so the buffer fills from its end; 255 in radix 16
        // gives "ff". The test at the end of the loop lets zero produce "0".
        do {
            const unsigned long d = magnitude % static_cast<unsigned long>(radix);
            buffer[--k] = static_cast<C>(d < 10 ? '0' + d : 'a' + (d - 10));
            magnitude /= static_cast<unsigned long>(radix);
        } while (magnitude != 0);
        if (minus) buffer[--k] = C('-');
        out.Clear();
        Items(out).AppendItems(buffer + k, static_cast<unsigned long>(40 - k));
    }

    // Digits depends on these limits: radix 0 would divide by zero, radix 1 would loop forever,
    // and above 36 the letters run out.
    static void CheckRadix(int radix) { OBRIN_CHECKC(T::ToString, radix>=2&&radix<=36); }

    static void SignedToString(S& out, long value, int radix, unsigned width)
    {
        CheckRadix(radix);
        const bool minus = radix == 10 && value < 0;
        const unsigned long pattern = static_cast<unsigned long>(value);
        // Negating as unsigned avoids signed overflow: -2147483648 gives the magnitude 2147483648.
        // In radix 16, -1 is shown as "ffffffff".
        Digits(out, minus ? 0UL - pattern : pattern, minus, radix);
        if (width == 0) return;
        // Zeros go after a minus sign and the width counts it; only radix 10
        // shows a sign (other radixes show the bit pattern).
        const unsigned long p = minus ? 1 : 0;
        // The result gets exactly `width` characters. -5 in width 4 becomes "-005"; -12345 loses
        // its leading digits and becomes "-345".
        Storage& d = Items(out);
        while (d.Length() < width) d.Insert(C('0'), p);
        if (d.Length() > width) d.Remove(p, d.Length() - width);
    }

    static void UnsignedToString(S& out, unsigned long value, int radix, unsigned width)
    {
        CheckRadix(radix);
        Digits(out, value, false, radix);
        if (width == 0) return;
        // Here too the width is exact: 12345 in width 3 keeps the low digits "345".
        if (out.Length() < width)
            Align(out, width, saRight, C('0'));
        else if (out.Length() > width)
            Items(out).Remove(0, out.Length() - width);
    }

    static int ToInt(const S& s)
    {
        const View<C> v = Of(s);
        const unsigned long count = v.n;
        unsigned long i = 0;
        while (i < count && T::IsSpace(v[i])) ++i;
        OBRIN_CHECKC(T::ToInt, i<count);
        const C sign = v[i];
        bool negative = false;
        // Unsigned arithmetic wraps modulo 2^32 without undefined behaviour, and overflow is not
        // reported: "4294967297" gives 1.
        std::uint32_t value = 0;
        // A sign with no digits after it gives 0.
        if (sign == C('+') || sign == C('-')) {
            negative = sign == C('-');
        } else {
            OBRIN_CHECKC_TEXT(T::ToInt, T::IsDigit(sign), "IsDigit(sign)");
            value = static_cast<std::uint32_t>(sign - C('0'));
        }
        for (++i; i < count; ++i) {
            const C c = v[i];
            // Spaces are skipped only in front; a trailing one fails this check.
            OBRIN_CHECKC_TEXT(T::ToInt, T::IsDigit(c), "IsDigit(c)");
            value = value * 10u + static_cast<std::uint32_t>(c - C('0'));
        }
        if (negative) value = 0u - value;
        return static_cast<int>(value);
    }

    static int ToHexInt(const S& s)
    {
        const View<C> v = Of(s);
        const unsigned long count = v.n;
        unsigned long i = 0;
        while (i < count && T::IsSpace(v[i])) ++i;
        OBRIN_CHECKC(T::ToHexInt, i<count);
        std::uint32_t value = 0;
        for (; i < count; ++i) {
            const C c = v[i];
            // Each digit moves the earlier ones up four bits, so beyond eight digits the leading
            // ones fall out. "1F" gives 31 and "FFFFFFFF" gives -1. Neither a sign nor an "0x"
            // prefix passes the check below.
            value <<= 4;
            OBRIN_CHECKC_TEXT(T::ToHexInt, T::IsHexDigit(c), "IsHexDigit(c)");
            value += static_cast<std::uint32_t>(T::ToHexDigit(c));
        }
        return static_cast<int>(value);
    }

    // The text in a 50-character buffer with the first `delimiter` turned
    // into the C library's decimal point; false when it does not fit.
    static bool DecimalCopy(const S& s, C (&buffer)[50], unsigned long& used, C delimiter, C point)
    {
        const View<C> v = Of(s);
        // 49 characters leave room for the terminating zero. On false neither buffer nor used has
        // been written.
        if (v.n > 49) return false;
        for (unsigned long i = 0; i < v.n; ++i) buffer[i] = v[i];
        buffer[v.n] = 0;
        used = v.n;
        for (unsigned long i = 0; i < v.n; ++i)
            if (buffer[i] == delimiter) {
                // Later delimiters stay: with ',' as delimiter and '.' as point, "1,2,3" becomes
                // "1.2,3".
                buffer[i] = point;
                break;
            }
        return true;
    }
};

// The 8-bit strings: bytes order as signed values.
struct AnsiTraits {
    typedef char Char;
    typedef AnsiString String;
    // The cast fixes the order whether or not the compiler's plain char is signed.
    static long Key(char c) noexcept { return static_cast<signed char>(c); }
    static char Upper(char c) { return AnsiString::ToUpper(c); }
    static bool IsSpace(char c) { return AnsiString::IsSpace(c); }
    static bool IsDigit(char c) { return AnsiString::IsDigit(c); }
    static bool IsHexDigit(char c) { return AnsiString::IsHexDigit(c); }
    static int ToHexDigit(char c) { return AnsiString::ToHexDigit(c); }
    static constexpr const char* Substring = "AnsiString::Substring";
    static constexpr const char* Copy = "AnsiString::Copy";
    static constexpr const char* CopyAndFill = "AnsiString::CopyAndFill";
    static constexpr const char* Replace = "AnsiString::Replace";
    static constexpr const char* Truncate = "AnsiString::Truncate";
    static constexpr const char* ToString = "AnsiString::ToString";
    static constexpr const char* ToInt = "AnsiString::ToInt";
    static constexpr const char* ToHexInt = "AnsiString::ToHexInt";
    static constexpr const char* ToDouble = "AnsiString::ToDouble";
};

// The wide strings: code units order as unsigned values.
struct WideTraits {
    typedef wchar_t Char;
    typedef UnicodeString String;
    static long Key(wchar_t c) noexcept
    {
        // Going through unsigned short keeps the key from 0 to 65535, so 0x8000 orders after
        // 0x7FFF.
        return static_cast<long>(static_cast<unsigned short>(c));
    }
    static wchar_t Upper(wchar_t c) { return UnicodeString::ToUpper(c); }
    static bool IsSpace(wchar_t c) { return UnicodeString::IsSpace(c); }
    static bool IsDigit(wchar_t c) { return UnicodeString::IsDigit(c); }
    static bool IsHexDigit(wchar_t c) { return UnicodeString::IsHexDigit(c); }
    static int ToHexDigit(wchar_t c) { return UnicodeString::ToHexDigit(c); }
    static constexpr const char* Substring = "UnicodeString::Substring";
    static constexpr const char* Copy = "UnicodeString::Copy";
    static constexpr const char* CopyAndFill = "UnicodeString::CopyAndFill";
    static constexpr const char* Replace = "UnicodeString::Replace";
    static constexpr const char* Truncate = "UnicodeString::Truncate";
    static constexpr const char* ToString = "UnicodeString::ToString";
    static constexpr const char* ToInt = "UnicodeString::ToInt";
    static constexpr const char* ToHexInt = "UnicodeString::ToHexInt";
    static constexpr const char* ToDouble = "UnicodeString::ToDouble";
};

} // namespace core
} // namespace Obrin
