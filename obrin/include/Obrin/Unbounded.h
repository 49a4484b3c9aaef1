/*
 * Keeps copies of items in individually allocated nodes that the list owns and deletes. Positional
 * operations check the index first, find the node through NodeAt, and then leave the pointer
 * changes to Link or Unlink, which also keep the count and the remembered position in step. Failed
 * checks raise Obrin::Exception before the list is changed. Even const access by index updates the
 * remembered position, so concurrent readers of one list need a common lock.
 */
#pragma once
// A doubly linked list with a remembered position. Positional access walks
// from the remembered node, the head or the tail, whichever is nearest, so
// a forward scan by index costs one step per item.
#include <Obrin/Dynamic.h>
#include <Obrin/Exception.h>

namespace Obrin {

template <class Item, class StorageManager>
class Unbounded {
public:
    Unbounded() : head(0), tail(0), count(0), cursor(0), cursorIndex(0) {}

    Unbounded(const Unbounded& other) : head(0), tail(0), count(0), cursor(0), cursorIndex(0)
    {
        CopyFrom(other);
    }

    Unbounded& operator=(const Unbounded& other)
    {
        // Without this test, self-assignment would delete the very nodes it is about to copy.
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }

    ~Unbounded() { Clear(); }

    unsigned long Length() const { return count; }

    // The node, with its copy of the item, is complete before Link runs, so a throwing allocation
    // or item copy leaves the chain untouched.
    void Append(const Item& item) { Link(new Node(item), tail, count); }

    // Inserts after index `after`; after the last index this is Append.
    void Append(const Item& item, unsigned long after)
    {
        if (!(after < Length())) Fail("Unbounded<Item,StorageManager>::Append", "after<Length()");
        Node* prev = NodeAt(after);
        Link(new Node(item), prev, after + 1);
    }

    // Inserts before index `before`; the new item takes that index.
    void Insert(const Item& item, unsigned long before)
    {
        if (!(before < Length())) Fail("Unbounded<Item,StorageManager>::Insert", "before<Length()");
        Node* next = NodeAt(before);
        // At index 0 next->prev is null, which Link takes as the request to put the node at the
        // front.
        Link(new Node(item), next->prev, before);
    }

    void Remove(unsigned long at, unsigned long number = 1)
    {
        // Written without the sum so that a huge `at` cannot wrap past the test.
        if (!(number <= Length() && at <= Length() - number))
            Fail("Unbounded<Item,StorageManager>::Remove", "at+count<=Length()");
        if (number == 0) return;
        // The check above has already forced `at` to 0 in this case, so the whole list goes.
        if (number == Length()) {
            Clear();
            return;
        }
        // Only the first node is looked up. The index passed to Unlink stays `at` because each
        // removal moves the following item down to it, and `next` must be read before Unlink
        // deletes the node.
        Node* node = NodeAt(at);
        for (unsigned long i = 0; i < number; ++i) {
            Node* next = node->next;
            Unlink(node, at);
            node = next;
        }
    }

    Item& ItemAt(unsigned long index)
    {
        if (!(index < Length())) Fail("Unbounded<Item,StorageManager>::ItemAt", "index<Length()");
        return NodeAt(index)->item;
    }

    const Item& ItemAt(unsigned long index) const
    {
        if (!(index < Length())) Fail("Unbounded<Item,StorageManager>::ItemAt", "index<Length()");
        return NodeAt(index)->item;
    }

    Item& operator[](unsigned long index) { return ItemAt(index); }
    const Item& operator[](unsigned long index) const { return ItemAt(index); }

    Item& First()
    {
        if (!Length()) Fail("Unbounded<Item,StorageManager>::First", "Length()");
        return head->item;
    }
    const Item& First() const
    {
        if (!Length()) Fail("Unbounded<Item,StorageManager>::First", "Length()");
        return head->item;
    }
    Item& Last()
    {
        if (!Length()) Fail("Unbounded<Item,StorageManager>::Last", "Length()");
        return tail->item;
    }
    const Item& Last() const
    {
        if (!Length()) Fail("Unbounded<Item,StorageManager>::Last", "Length()");
        return tail->item;
    }

    void Clear()
    {
        Node* node = head;
        while (node) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        head = tail = cursor = 0;
        count = 0;
        cursorIndex = 0;
    }

private:
    struct Node {
        explicit Node(const Item& i) : item(i), prev(0), next(0) {}
        Item item;
        Node* prev;
        Node* next;
    };

    [[noreturn]] static void Fail(const char* function, const char* condition)
    {
        Exception::Raise("CHECKC", function, condition);
    }

    void CopyFrom(const Unbounded& other)
    {
        // Walks the source's nodes directly, so its cursor stays as it was; this list must already
        // be empty with its fields zeroed.
        for (Node* node = other.head; node; node = node->next) Append(node->item);
    }

    // The node at a valid index; remembers it as the cursor.
    Node* NodeAt(unsigned long index) const
    {
        // With no cursor the start is the head, so one of the first two branches is taken. With 10
        // items and the cursor at 6, index 7 is 1 step from the cursor, 7 from the head and 2 from
        // the tail, so the walk starts at the cursor.
        Node* start = cursor ? cursor : head;
        unsigned long startIndex = cursor ? cursorIndex : 0;
        unsigned long fromStart = index >= startIndex ? index - startIndex : startIndex - index;
        unsigned long fromHead = index;
        // Needs index < count; on an empty list the unsigned subtraction would wrap.
        unsigned long fromTail = count - 1 - index;
        Node* node;
        if (fromHead <= fromStart && fromHead <= fromTail) {
            node = head;
            for (unsigned long i = 0; i < index; ++i) node = node->next;
        } else if (fromTail <= fromStart) {
            node = tail;
            for (unsigned long i = count - 1; i > index; --i) node = node->prev;
        } else {
            node = start;
            for (unsigned long i = startIndex; i < index; ++i) node = node->next;
            for (unsigned long i = startIndex; i > index; --i) node = node->prev;
        }
        cursor = node;
        cursorIndex = index;
        return node;
    }

    // Puts `node` after `prev` (0: at the front); it gets index `index`.
    void Link(Node* node, Node* prev, unsigned long index)
    {
        node->prev = prev;
        node->next = prev ? prev->next : head;
        if (node->next)
            node->next->prev = node;
        else
            tail = node;
        if (prev)
            prev->next = node;
        else
            head = node;
        ++count;
        // The cursor keeps its node, whose index grows when the new item lands at or before it:
        // with the cursor at 3, inserting before 3 makes it 4.
        if (cursor && cursorIndex >= index) ++cursorIndex;
    }

    // Takes out `node`, which has index `index`.
    void Unlink(Node* node, unsigned long index)
    {
        if (node->prev)
            node->prev->next = node->next;
        else
            head = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            tail = node->prev;
        // The cursor must let go of this node before the delete, or the next NodeAt could walk
        // from freed memory. A cursor further back keeps its node and drops one index.
        if (cursor == node)
            cursor = 0, cursorIndex = 0;
        else if (cursor && cursorIndex > index)
            --cursorIndex;
        delete node;
        --count;
    }

    Node* head;
    Node* tail;
    unsigned int count;
    // Mutable so that the const NodeAt can store its result; cursorIndex has meaning only while
    // cursor is not null.
    mutable Node* cursor;
    mutable unsigned int cursorIndex;
};

} // namespace Obrin
