/*
 * Splits a path at backslashes into a list of components and puts it together again. RetrieveItems
 * does the splitting for the text constructor and the assignments; the editing methods then change
 * the list directly, and GetPathName joins it. Whether the text ended in a delimiter is kept apart
 * from the list, and such a path is taken to have no file name.
 */
#include <Velk/PathName.h>

namespace Velk {

namespace {

const char delimiter = '\\';

} // namespace

PathName::PathName(const Obrin::AnsiString& path) : trailingDelimiter(false)
{
    if (!path.IsEmpty()) RetrieveItems(path.CharPointer());
}

PathName::PathName(const PathName& other)
    : items(other.items), trailingDelimiter(other.trailingDelimiter)
{}

PathName::~PathName() {}

PathName& PathName::operator=(const PathName& other)
{
    if (this != &other) {
        items = other.items;
        trailingDelimiter = other.trailingDelimiter;
    }
    return *this;
}

PathName& PathName::operator=(const Obrin::AnsiString& path)
{
    // A copy first: `path` may be a text that this object handed out.
    Obrin::AnsiString text = path;
    RetrieveItems(text.CharPointer());
    return *this;
}

PathName& PathName::operator=(const char* path)
{
    // Copied first, since the pointer may lead into one of the components about to be cleared.
    Obrin::AnsiString text(path);
    // The test is on the original pointer, so that null reaches RetrieveItems as null and just
    // empties the list.
    RetrieveItems(path ? text.CharPointer() : 0);
    return *this;
}

// Runs of delimiters produce no empty components: C:\dir\\a.txt gives C:, dir and a.txt.
void PathName::RetrieveItems(const char* text)
{
    items.Clear();
    if (!text) return;
    Obrin::AnsiString current;
    const char* p = text;
    for (; *p; ++p) {
        if (*p != delimiter) {
            current += *p;
            continue;
        }
        if (!current.IsEmpty()) {
            items.Append(current);
            current.Clear();
        }
    }
    // The last component has no delimiter after it to trigger the append in the loop.
    if (!current.IsEmpty()) items.Append(current);
    if (!items.Length()) return;
    // Here p stands on the terminating null, so p[-1] is the last character of the text.
    trailingDelimiter = p != text && p[-1] == delimiter;
}

// Compares the components in order; the trailing delimiter takes no part.
bool PathName::operator==(const PathName& other) const
{
    if (this == &other) return true;
    if (items.Length() != other.items.Length()) return false;
    for (unsigned long i = 0; i < items.Length(); ++i)
        if (items.ItemAt(i).Compare(other.items.ItemAt(i), 0) != 0) return false;
    return true;
}

// The item is stored as given and not split, so one containing a backslash remains a single
// component.
void PathName::AddItem(const Obrin::AnsiString& item)
{
    items.Append(item);
}

void PathName::InsertItem(const Obrin::AnsiString& item, unsigned long before)
{
    items.Insert(item, before);
}

void PathName::RemoveItem(unsigned long index)
{
    items.Remove(index, 1);
}

void PathName::Clear()
{
    items.Clear();
    trailingDelimiter = false;
}

const Obrin::AnsiString& PathName::GetItem(unsigned long index) const
{
    return items.ItemAt(index);
}

const Obrin::AnsiString& PathName::GetFirstItem() const
{
    return items.First();
}

const Obrin::AnsiString& PathName::GetLastItem() const
{
    return items.Last();
}

// On false the output is left untouched. Without the extension only the part after the last full
// stop goes: a.tar.gz gives a.tar.
bool PathName::GetFileName(Obrin::AnsiString& out, bool withExtension) const
{
    if (IsEmpty() || trailingDelimiter) return false;
    const Obrin::AnsiString& last = items.Last();
    if (withExtension) {
        out = last;
        return true;
    }
    unsigned long dot = last.FindLastOf('.');
    // Count 0 takes the whole component, so a name whose only full stop
    // is its first character comes back whole.
    if (dot == Obrin::NotFound)
        out = last;
    else
        out = last.Substring(0, dot);
    return true;
}

bool PathName::GetFileExt(Obrin::AnsiString& out) const
{
    out.Clear();
    if (!IsEmpty() && !trailingDelimiter) {
        const Obrin::AnsiString& last = items.Last();
        unsigned long dot = last.FindLastOf('.');
        // A full stop at the very end is no extension: for "a." the dot is at 1 and the length is
        // 2, so the test fails. For a.tar.gz the result is gz.
        if (dot != Obrin::NotFound && dot + 1 < last.Length()) out = last.Substring(dot + 1);
    }
    return !out.IsEmpty();
}

bool PathName::HasExtention() const
{
    if (trailingDelimiter || IsEmpty()) return false;
    return items.Last().FindFirstOf('.') != Obrin::NotFound;
}

// Joins with single delimiters, so a repeated one in the original text does not come back. Returns
// the length, 0 for an empty path.
unsigned long PathName::GetPathName(Obrin::AnsiString& out) const
{
    out.Clear();
    for (unsigned long i = 0; i < items.Length(); ++i) {
        if (i) out += delimiter;
        out += items.ItemAt(i);
    }
    if (trailingDelimiter) out += delimiter;
    return out.Length();
}

Obrin::AnsiString PathName::GetPathName() const
{
    Obrin::AnsiString out;
    GetPathName(out);
    return out;
}

} // namespace Velk
