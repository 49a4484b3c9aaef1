#include <Velk/Profile.h>

#include <cstring>
#include <string>
#include <windows.h>

#include "Check.h"

namespace Velk {

namespace {

const unsigned long None = Obrin::NotFound;

// Equal sign, brackets, parentheses, bar, backslash, slash, braces, comma,
// apostrophe, double quote, tab.
const char forbiddenNameCharacters[] = "=[]()|\\/{},'\"/\t";

bool IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// A CR ends a line when the file is read back, and a lone LF makes the
// file refused, so a name or value holding either would come back as other
// lines than were set: more sections and values, or a file that no longer
// opens.
bool HasLineBreak(const Obrin::AnsiString& text)
{
    return text.FindFirstOf('\r') != Obrin::NotFound || text.FindFirstOf('\n') != Obrin::NotFound;
}

bool SameName(const Obrin::AnsiString& a, const Obrin::AnsiString& b)
{
    return a.Compare(b, 1) == 0;
}

// Blanks (0x20 only) off both ends, unless the text is nothing else.
Obrin::AnsiString TrimmedValueText(const Obrin::AnsiString& text)
{
    if (text.FindFirstNotOf(' ') == Obrin::NotFound) return text;
    Obrin::AnsiString trimmed = text;
    trimmed.Trim();
    return trimmed;
}

} // namespace

// ---------------------------------------------------------------- parsing

bool Profile::ValidateName(const Obrin::AnsiString& name, bool isSection)
{
    if (name.IsEmpty()) return false;
    char first = name[0];
    if (!Obrin::AnsiString::IsAlpha(first) && !(isSection && Obrin::AnsiString::IsDigit(first)))
        return false;
    for (unsigned long i = 0; i < name.Length(); ++i) {
        char c = name[i];
        // A NUL byte would end the search of the forbidden set early.
        if (c != '\0' && std::strchr(forbiddenNameCharacters, c)) return false;
    }
    return true;
}

bool Profile::ParseLine(const Obrin::AnsiString& line, ProfileString& out)
{
    out.kind = lkInvalid;
    out.name.Clear();
    out.text.Clear();
    if (line.IsEmpty()) {
        out.kind = lkText;
        return true;
    }
    // A line feed inside a line means the file does not end its lines with
    // CR LF; such a line would come back from a rewrite as something else
    // (a header loses the rest of the file after its "]"), so it is refused.
    if (line.FindFirstOf('\n') != Obrin::NotFound) return false;
    char first = line[0];
    if (first == '[') {
        unsigned long close = line.FindFirstOf(']', 1);
        if (close == Obrin::NotFound) return false;
        if (close + 1 < line.Length() && line.FindFirstOf(" \t", close + 1) != Obrin::NotFound)
            return false;
        Obrin::AnsiString name;
        if (close > 1) name = line.Substring(1, close - 1);
        if (!ValidateName(name, true)) return false;
        out.kind = lkSection;
        out.name = name;
        return true;
    }
    if (first == ';') {
        out.kind = lkComment;
        if (line.Length() > 1) out.text = line.Substring(1);
        return true;
    }
    if (Obrin::AnsiString::IsAlpha(first)) {
        unsigned long equal = line.FindFirstOf('=');
        if (equal == Obrin::NotFound) return false;
        Obrin::AnsiString name = line.Substring(0, equal);
        if (!ValidateName(name, false)) return false;
        out.kind = lkValue;
        out.name = name;
        if (equal + 1 < line.Length()) out.text = TrimmedValueText(line.Substring(equal + 1));
        return true;
    }
    for (unsigned long i = 0; i < line.Length(); ++i)
        if (!IsBlankOrTab(line[i])) return false;
    out.kind = lkText;
    out.text = line;
    return true;
}

Obrin::AnsiString Profile::FormatLine(const ProfileString& line)
{
    Obrin::AnsiString out;
    switch (line.kind) {
        case lkSection:
            out = "[";
            out += line.name;
            out += "]";
            break;
        case lkValue:
            out = line.name;
            out += "=";
            out += line.text;
            break;
        case lkComment:
            out = ";";
            out += line.text;
            break;
        default: out = line.text; break;
    }
    return out;
}

// ------------------------------------------------------------ file access

Profile::Profile(const Obrin::AnsiString& fileName, FileAccess access, FileShare share,
                 FileCreation creation, unsigned long fileFlags)
    : dirty(false)
{
    if (!fileName.IsEmpty())
        Check(Open(fileName, access, share, creation, fileFlags), "Profile::Profile",
              "Open(fileName, access, share, creation, fileFlags)");
}

Profile::~Profile()
{
    PreservedError keep;
    try {
        Close();
    } catch (...) {}
}

unsigned long Profile::GetError() const
{
    return SysErrorInfo::GetError();
}

// Reads blocks of 128 bytes until a CR; the file position is then put
// after the CR and its LF. The system's own line reading is not used so
// that a lone LF stays inside the line, as the format wants. One byte more
// than the block is read so that the byte after a CR at the block's end is
// known.
bool Profile::ReadLine(Obrin::AnsiString& line)
{
    const unsigned int blockSize = 128;
    line.Clear();
    bool any = false;
    for (;;) {
        unsigned long long blockStart = file.GetPointer();
        char block[blockSize + 1];
        unsigned int got = file.Read(block, blockSize + 1);
        if (got == 0) return any;
        any = true;
        unsigned int scan = got < blockSize ? got : blockSize;
        unsigned int k = 0;
        while (k < scan && block[k] != '\r') ++k;
        // Byte by byte, NUL bytes included: a line that holds one is kept
        // whole instead of being cut at it and losing the rest on rewrite.
        for (unsigned int i = 0; i < k; ++i) line += block[i];
        if (k == scan) {
            file.SetPointer(blockStart + scan, fpBegin);
            continue;
        }
        // Only an LF is taken as the rest of the line end: skipping any
        // byte would lose the first character of every line of a CR-only
        // file on the next rewrite.
        unsigned long long next = blockStart + k + 1;
        if (k + 1 < got && block[k + 1] == '\n') ++next;
        file.SetPointer(next, fpBegin);
        return true;
    }
}

bool Profile::Load()
{
    Obrin::AnsiString text;
    while (ReadLine(text)) {
        ProfileString line;
        if (!ParseLine(text, line)) return false;
        lines.Append(line);
    }
    return true;
}

void Profile::Discard()
{
    PreservedError keep;
    lines.Clear();
    dirty = false;
    try {
        file.Close();
    } catch (...) {}
}

bool Profile::Open(const Obrin::AnsiString& fileName, FileAccess access, FileShare share,
                   FileCreation creation, unsigned long fileFlags)
{
    if (!Close()) return false;
    if (!file.Create(fileName, access, share, creation, fileFlags)) return false;
    bool loaded;
    try {
        loaded = Load();
    } catch (...) {
        Discard();
        throw;
    }
    if (!loaded) {
        Discard();
        SysErrorInfo::SetError(ERROR_INVALID_DATA);
        return false;
    }
    dirty = false;
    return true;
}

bool Profile::WriteBack()
{
    // The whole text in one write; built outside the string type, whose
    // storage grows linearly, and byte by byte so that NUL bytes survive.
    std::string content;
    for (unsigned long i = 0; i < lines.Length(); ++i) {
        Obrin::AnsiString text = FormatLine(lines.ItemAt(i));
        for (unsigned long j = 0; j < text.Length(); ++j) content += text[j];
        content += "\r\n";
    }
    if (!file.SetPointer(0, fpBegin)) return false;
    if (!content.empty()) {
        unsigned int written =
            file.Write(content.data(), static_cast<unsigned int>(content.size()));
        if (written != content.size()) {
            SysErrorInfo::SetError(ERROR_WRITE_FAULT);
            return false;
        }
    }
    return file.SetEndOfFile();
}

bool Profile::Close()
{
    if (dirty) {
        if (!file.IsValid()) {
            SysErrorInfo::SetError(ERROR_INVALID_HANDLE);
            return false;
        }
        if (!WriteBack()) return false;
    }
    file.Close();
    lines.Clear();
    dirty = false;
    return true;
}

// ---------------------------------------------------------------- lookups

unsigned long Profile::FindSection(const Obrin::AnsiString& name) const
{
    for (unsigned long i = 0; i < lines.Length(); ++i) {
        const ProfileString& line = lines.ItemAt(i);
        if (line.kind == lkSection && SameName(line.name, name)) return i;
    }
    return None;
}

unsigned long Profile::NextHeader(unsigned long after) const
{
    for (unsigned long i = after + 1; i < lines.Length(); ++i)
        if (lines.ItemAt(i).kind == lkSection) return i;
    return None;
}

// The next value line of the same section after line `after`.
unsigned long Profile::NextValueLine(unsigned long after) const
{
    for (unsigned long i = after + 1; i < lines.Length(); ++i) {
        unsigned char kind = lines.ItemAt(i).kind;
        if (kind == lkSection) return None;
        if (kind == lkValue) return i;
    }
    return None;
}

unsigned long Profile::FindValue(unsigned long header, const Obrin::AnsiString& name) const
{
    if (header == None) return None;
    for (unsigned long i = NextValueLine(header); i != None; i = NextValueLine(i))
        if (SameName(lines.ItemAt(i).name, name)) return i;
    return None;
}

unsigned long Profile::FindSetting(const Obrin::AnsiString& section,
                                   const Obrin::AnsiString& name) const
{
    return FindValue(FindSection(section), name);
}

bool Profile::HasSection(const Obrin::AnsiString& name) const
{
    return FindSection(name) != None;
}

bool Profile::HasValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name) const
{
    return FindSetting(section, name) != None;
}

// ---------------------------------------------------------------- changes

void Profile::CreateSection(const Obrin::AnsiString& secName)
{
    const Obrin::AnsiString& sectionName = secName;
    Check(!HasSection(secName), "Profile::CreateSection", "!HasSection(secName)");
    Check(ValidateName(sectionName, true), "Profile::CreateSection",
          "ValidateName(sectionName, true)");
    Check(!HasLineBreak(sectionName), "Profile::CreateSection", "!HasLineBreak(sectionName)");
    ProfileString separator;
    separator.kind = lkText;
    ProfileString header;
    header.kind = lkSection;
    header.name = sectionName;
    lines.Append(separator);
    try {
        lines.Append(header);
    } catch (...) {
        lines.Remove(lines.Length() - 1);
        throw;
    }
    dirty = true;
}

void Profile::QuerySection(const Obrin::AnsiString& name)
{
    if (!HasSection(name)) CreateSection(name);
}

void Profile::DeleteSection(const Obrin::AnsiString& name)
{
    unsigned long index = FindSection(name);
    Check(index != None, "Profile::DeleteSection", "index!=-1");
    unsigned long next = NextHeader(index);
    unsigned long end = next == None ? lines.Length() : next;
    lines.Remove(index, end - index);
    dirty = true;
}

void Profile::DeleteValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name)
{
    unsigned long index = FindSetting(section, name);
    Check(index != None, "Profile::DeleteValue", "index!=-1");
    lines.Remove(index);
    dirty = true;
}

unsigned long Profile::QuerySetting(const Obrin::AnsiString& section,
                                    const Obrin::AnsiString& valueName)
{
    Check(ValidateName(valueName, false), "Profile::QuerySetting", "ValidateName(valueName)");
    Check(!HasLineBreak(valueName), "Profile::QuerySetting", "!HasLineBreak(valueName)");
    QuerySection(section);
    unsigned long header = FindSection(section);
    unsigned long index = FindValue(header, valueName);
    if (index == None) {
        ProfileString line;
        line.kind = lkValue;
        line.name = valueName;
        unsigned long next = NextHeader(header);
        if (next == None) {
            lines.Append(line);
            index = lines.Length() - 1;
        } else {
            // Before the one line that precedes the next header (the empty
            // separator in files built by CreateSection), never before the
            // section's own header.
            unsigned long after = next >= header + 2 ? next - 2 : header;
            lines.Append(line, after);
            index = after + 1;
        }
    }
    dirty = true;
    return index;
}

void Profile::SetValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name, int value)
{
    Obrin::AnsiString text;
    text = value;
    SetValue(section, name, text);
}

void Profile::SetValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name,
                       unsigned int value)
{
    Obrin::AnsiString text;
    text = value;
    SetValue(section, name, text);
}

void Profile::SetValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name, long value)
{
    Obrin::AnsiString text;
    text = value;
    SetValue(section, name, text);
}

void Profile::SetValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name,
                       unsigned long value)
{
    Obrin::AnsiString text;
    text = value;
    SetValue(section, name, text);
}

void Profile::SetValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name,
                       double value)
{
    Obrin::AnsiString text;
    text = value;
    SetValue(section, name, text);
}

void Profile::SetValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name,
                       const Obrin::AnsiString& value)
{
    // Checked before anything changes, so a refused text leaves the
    // profile as it was.
    Check(!HasLineBreak(value), "Profile::SetValue", "!HasLineBreak(value)");
    // Copied first: `value` may be the text of the very line being set.
    Obrin::AnsiString text = value;
    lines.ItemAt(QuerySetting(section, name)).text = text;
}

// ------------------------------------------------------------------ reads

bool Profile::GetString(const Obrin::AnsiString& section, const Obrin::AnsiString& name,
                        Obrin::AnsiString& out) const
{
    unsigned long index = FindSetting(section, name);
    if (index == None) {
        out.Clear();
        return false;
    }
    out = lines.ItemAt(index).text;
    return true;
}

Obrin::AnsiString Profile::GetString(const Obrin::AnsiString& section,
                                     const Obrin::AnsiString& name) const
{
    Obrin::AnsiString out;
    GetString(section, name, out);
    return out;
}

int Profile::GetInt(const Obrin::AnsiString& section, const Obrin::AnsiString& name) const
{
    unsigned long index = FindSetting(section, name);
    return index == None ? 0 : lines.ItemAt(index).text.ToInt();
}

unsigned int Profile::GetUInt(const Obrin::AnsiString& section, const Obrin::AnsiString& name) const
{
    return static_cast<unsigned int>(GetInt(section, name));
}

long Profile::GetLong(const Obrin::AnsiString& section, const Obrin::AnsiString& name) const
{
    return GetInt(section, name);
}

unsigned long Profile::GetULong(const Obrin::AnsiString& section,
                                const Obrin::AnsiString& name) const
{
    return static_cast<unsigned int>(GetInt(section, name));
}

double Profile::GetDouble(const Obrin::AnsiString& section, const Obrin::AnsiString& name) const
{
    unsigned long index = FindSetting(section, name);
    return index == None ? 0.0
                         : lines.ItemAt(index).text.ToDouble(Obrin::AnsiString::DecimalDelimiter());
}

// -------------------------------------------------------------- iteration

bool Profile::NextSection(Obrin::AnsiString& section) const
{
    unsigned long found;
    if (section.IsEmpty()) {
        found = lines.Length() && lines.First().kind == lkSection ? 0 : NextHeader(0);
    } else {
        unsigned long current = FindSection(section);
        found = current == None ? None : NextHeader(current);
    }
    if (found == None) {
        section.Clear();
        return false;
    }
    section = lines.ItemAt(found).name;
    return true;
}

bool Profile::NextValue(const Obrin::AnsiString& section, Obrin::AnsiString& name) const
{
    unsigned long candidate = None;
    if (name.IsEmpty()) {
        unsigned long header;
        if (section.IsEmpty())
            header = lines.Length() && lines.First().kind == lkSection ? 0 : NextHeader(0);
        else
            header = FindSection(section);
        if (header != None) candidate = NextValueLine(header);
    } else {
        unsigned long current = FindSetting(section, name);
        if (current != None) candidate = NextValueLine(current);
    }
    if (candidate == None) {
        name.Clear();
        return false;
    }
    name = lines.ItemAt(candidate).name;
    return true;
}

} // namespace Velk
