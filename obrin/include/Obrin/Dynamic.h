#pragma once
// Obrin::Dynamic: a growable double-ended array kept as a ring in one block
// of slots. Obrin and Velk both instantiate it and inline code of either
// reads its fields, so the field order below is fixed:
//   items     slot array of `capacity` items, null when nothing is allocated
//   capacity  slots allocated, always chunks * ChunkSize
//   chunks    ChunkSize blocks allocated
//   head      1-based slot of the first item, 0 when empty
//   tail      1-based slot one past the last item (wraps after capacity to 1)
// head == tail != 0 is a full ring.
//
// Storage grows and shrinks linearly by whole chunks; every step copies the
// items. Inserts and removals in the middle move the shorter side of the
// ring, so edits near either end are cheap.

#include <Obrin/Exception.h>

#include <cstring>
#include <new>
#include <type_traits>

namespace Obrin {

// Items are plain values, copied by assignment and never freed one by one.
struct Unmanaged {};

template <class Item, unsigned long ChunkSize, class StorageManager = Unmanaged>
class Dynamic {
public:
    Dynamic() noexcept : items(nullptr), capacity(0), chunks(0), head(0), tail(0) {}
    Dynamic(const Dynamic& other) : Dynamic() { AppendItems(other); }
    ~Dynamic() { delete[] items; }

    Dynamic& operator=(const Dynamic& other)
    {
        if (this != &other) {
            Clear();
            AppendItems(other);
        }
        return *this;
    }

    unsigned long Length() const noexcept
    {
        if (head == 0) return 0;
        if (head < tail) return tail - head;
        return capacity + tail - head;
    }

    Item& ItemAt(unsigned long index)
    {
        OBRIN_CHECKC_TEXT("Dynamic<Item,ChunkSize,StorageManager>::ItemAt", index < Length(), "index<Length()");
        return At(index);
    }
    const Item& ItemAt(unsigned long index) const
    {
        OBRIN_CHECKC_TEXT("Dynamic<Item,ChunkSize,StorageManager>::ItemAt", index < Length(), "index<Length()");
        return At(index);
    }

    void Append(const Item& item)
    {
        const Item copy = item; // the item may live in this array
        Resize(Length(), GrownCount());
        if (head == 0) head = tail = 1;
        items[tail - 1] = copy;
        tail = tail == capacity ? 1 : tail + 1;
    }

    // The new item follows index `after`.
    void Append(const Item& item, unsigned long after)
    {
        const unsigned long count = Length();
        OBRIN_CHECKC_TEXT("Dynamic<Item,ChunkSize,StorageManager>::Append", after < count, "after<count");
        InsertAt(item, after + 1, after < count - after - 1);
    }

    void Insert(const Item& item)
    {
        const Item copy = item;
        Resize(Length(), GrownCount());
        if (head == 0) head = tail = 1;
        head = head == 1 ? capacity : head - 1;
        items[head - 1] = copy;
    }

    // The new item takes index `before`; an empty array refuses even 0.
    void Insert(const Item& item, unsigned long before)
    {
        const unsigned long count = Length();
        OBRIN_CHECKC_TEXT("Dynamic<Item,ChunkSize,StorageManager>::Insert", before < count, "before<count");
        if (before == 0)
            Insert(item);
        else
            InsertAt(item, before, before < count - before);
    }

    // Removes `count` items from index `at`. The result is that of removing
    // one item at index `at`, `count` times, each time moving the shorter
    // side; the moves are done in one pass per side.
    void Remove(unsigned long at, unsigned long count)
    {
        const unsigned long length = Length();
        OBRIN_CHECKC_TEXT("Dynamic<Item,ChunkSize,StorageManager>::Remove",
                          at <= length && count <= length - at, "at+count<=Length()");
        if (count == 0) return;
        if (count == length) {
            head = tail = 0;
        } else {
            // Step k (0-based) sees length - k items and moves the front side
            // while at < length - k - at.
            unsigned long front = 0;
            if (at < length - at) front = length - at - at < count ? length - at - at : count;
            const unsigned long back = count - front;
            if (front != 0) {
                for (unsigned long i = at; i-- > 0;) At(i + front) = At(i);
                head = Wrap(head + front);
            }
            if (back != 0) {
                const unsigned long now = length - front;
                for (unsigned long i = at; i + back < now; ++i) At(i) = At(i + back);
                tail = tail > back ? tail - back : tail + capacity - back;
            }
        }
        Resize(length, length - count);
    }

    // Adjusts the storage for a change of the item count from oldCount to
    // newCount: grows to newCount / ChunkSize + 1 chunks when newCount does
    // not fit, shrinks to that many when it is fewer than now, frees the
    // block at 0. Only the items held now are kept (at most newCount).
    void Resize(unsigned long oldCount, unsigned long newCount)
    {
        (void)oldCount;
        OBRIN_CHECKC_TEXT("Dynamic<Item,ChunkSize,StorageManager>::Resize", ChunkSize != 0, "ChunkSize");
        if (newCount > capacity)
            Reallocate(newCount / Chunk + 1);
        else if (newCount != 0 && newCount / Chunk + 1 < chunks)
            Reallocate(newCount / Chunk + 1);
        else if (newCount == 0 && chunks > 0)
            Free();
    }

    void Clear() { Resize(Length(), 0); }

    // Appends `count` items from `source` with the same result as appending
    // them one by one (the same final storage), but with one reallocation.
    void AppendItems(const Item* source, unsigned long count)
    {
        AppendRuns(source, count, nullptr, 0);
    }

    // Appends `firstCount` items from `first`, then `secondCount` from
    // `second` (such as the two runs of another ring), as AppendItems does:
    // the storage of appending them one by one, at most one reallocation.
    void AppendRuns(const Item* first, unsigned long firstCount, const Item* second,
                    unsigned long secondCount)
    {
        if (secondCount > ~0UL - firstCount) throw std::bad_alloc();
        const unsigned long count = firstCount + secondCount;
        if (count == 0) return;
        const unsigned long length = Length();
        if (count > ~0UL - length) throw std::bad_alloc();
        const unsigned long newCount = length + count;
        if (newCount > capacity) {
            // One by one, each growth adds exactly one chunk, so the final
            // storage is the fewest chunks that hold everything.
            OBRIN_CHECKC_TEXT("Dynamic<Item,ChunkSize,StorageManager>::Resize", ChunkSize != 0, "ChunkSize");
            Reallocate(newCount / Chunk + (newCount % Chunk != 0));
        }
        if (head == 0) head = tail = 1;
        PutAtTail(first, firstCount);
        PutAtTail(second, secondCount);
    }

    void AppendItems(const Dynamic& other)
    {
        // Copy via the other's two contiguous runs; the other may be *this.
        if (&other == this) {
            Dynamic copy(other);
            AppendItems(copy);
            return;
        }
        const Item* first;
        const Item* second;
        unsigned long firstCount, secondCount;
        other.Runs(first, firstCount, second, secondCount);
        AppendRuns(first, firstCount, second, secondCount);
    }

    // The items in logical order as at most two contiguous runs.
    void Runs(const Item*& first, unsigned long& firstCount, const Item*& second,
              unsigned long& secondCount) const noexcept
    {
        const unsigned long length = Length();
        first = second = nullptr;
        firstCount = secondCount = 0;
        if (length == 0) return;
        first = items + (head - 1);
        const unsigned long toEnd = capacity - (head - 1);
        if (length <= toEnd) {
            firstCount = length;
        } else {
            firstCount = toEnd;
            second = items;
            secondCount = length - toEnd;
        }
    }

    // Unchecked access by logical index; callers have tested the index.
    Item& At(unsigned long index) noexcept { return items[Slot(index) - 1]; }
    const Item& At(unsigned long index) const noexcept { return items[Slot(index) - 1]; }

    unsigned long Capacity() const noexcept { return capacity; }
    unsigned long Chunks() const noexcept { return chunks; }
    unsigned long Head() const noexcept { return head; }
    unsigned long Tail() const noexcept { return tail; }

private:
    // ChunkSize for arithmetic; 0 is refused by the check in Resize.
    static constexpr unsigned long Chunk = ChunkSize ? ChunkSize : 1;

    unsigned long GrownCount() const
    {
        const unsigned long length = Length();
        if (length == ~0UL) throw std::bad_alloc();
        return length + 1;
    }

    unsigned long Wrap(unsigned long slot) const noexcept
    {
        return slot > capacity ? slot - capacity : slot;
    }
    unsigned long Slot(unsigned long index) const noexcept { return Wrap(head + index); }

    // Shared by the positional inserts: the new item takes index `pos`
    // (0 < pos <= count); the front side moves when `moveFront`.
    void InsertAt(const Item& item, unsigned long pos, bool moveFront)
    {
        const Item copy = item;
        const unsigned long count = Length();
        Resize(count, GrownCount());
        if (moveFront) {
            head = head == 1 ? capacity : head - 1;
            for (unsigned long i = 0; i < pos; ++i) At(i) = At(i + 1);
        } else {
            tail = tail == capacity ? 1 : tail + 1;
            for (unsigned long i = count; i > pos; --i) At(i) = At(i - 1);
        }
        At(pos) = copy;
    }

    void Reallocate(unsigned long newChunks)
    {
        if (newChunks > ~0UL / Chunk) throw std::bad_alloc();
        const unsigned long newCapacity = newChunks * Chunk;
        Item* block = new Item[newCapacity];
        unsigned long keep = Length();
        if (keep > newCapacity) keep = newCapacity;
        const Item* first;
        const Item* second;
        unsigned long firstCount, secondCount;
        Runs(first, firstCount, second, secondCount);
        if (firstCount > keep) firstCount = keep;
        CopyItems(block, first, firstCount);
        CopyItems(block + firstCount, second, keep - firstCount);
        delete[] items;
        items = block;
        capacity = newCapacity;
        chunks = newChunks;
        if (keep != 0) {
            head = 1;
            tail = keep + 1 > capacity ? 1 : keep + 1;
        }
    }

    // Stores `count` items after the last one; they fit. The free slots from
    // `tail` on are contiguous up to the end of the block; whatever does not
    // fit there continues at slot 1.
    void PutAtTail(const Item* source, unsigned long count)
    {
        if (count == 0) return;
        const unsigned long toEnd = capacity - (tail - 1);
        const unsigned long first = count < toEnd ? count : toEnd;
        CopyItems(items + (tail - 1), source, first);
        CopyItems(items, source + first, count - first);
        const unsigned long next = (tail - 1) + count; // 0-based, < 2 * capacity
        tail = (next >= capacity ? next - capacity : next) + 1;
    }

    // Copies `count` items in order; the ranges do not overlap. Plain
    // values go as one block of bytes, which is what assigning them one by
    // one does.
    static void CopyItems(Item* to, const Item* from, unsigned long count)
    {
        if (count == 0) return;
        if constexpr (std::is_trivially_copyable<Item>::value) {
            CopyBytes(reinterpret_cast<unsigned char*>(to),
                      reinterpret_cast<const unsigned char*>(from),
                      static_cast<size_t>(count) * sizeof(Item));
        } else {
            for (unsigned long i = 0; i < count; ++i) to[i] = from[i];
        }
    }

    // Short texts are the common case of an append, and a call of the C
    // library's memcpy costs more than the copy itself for them: up to 16
    // bytes go as two overlapping loads and stores of a fixed size, which
    // the compiler does inline.
    static void CopyBytes(unsigned char* to, const unsigned char* from, size_t n) noexcept
    {
        if (n > 16) {
            std::memcpy(to, from, n);
        } else if (n >= 8) {
            Move<8>(to, from, n);
        } else if (n >= 4) {
            Move<4>(to, from, n);
        } else if (n >= 2) {
            Move<2>(to, from, n);
        } else {
            to[0] = from[0];
        }
    }
    // n bytes, W <= n <= 2 * W, as the first and the last W of them.
    template <size_t W>
    static void Move(unsigned char* to, const unsigned char* from, size_t n) noexcept
    {
        unsigned char head[W], tail[W];
        std::memcpy(head, from, W);
        std::memcpy(tail, from + n - W, W);
        std::memcpy(to, head, W);
        std::memcpy(to + n - W, tail, W);
    }

    void Free() noexcept
    {
        delete[] items;
        items = nullptr;
        capacity = chunks = head = tail = 0;
    }

    Item* items;
    unsigned long capacity;
    unsigned long chunks;
    unsigned long head;
    unsigned long tail;
};

} // namespace Obrin
