#pragma once
// An INI-style configuration file held in memory line by line. Every line
// survives reading and writing back (comments, blank lines, order); the
// file is rewritten at Close, and only when something changed. The file
// stays open, with the caller's access and sharing, from Open to Close.
#include <Velk/Export.h>
#include <Velk/File.h>
#include <Velk/FileFlags.h>
#include <Obrin/AnsiString.h>
#include <Obrin/Unbounded.h>

namespace Velk {

class VELK_API Profile {
public:
    enum LineKind : unsigned char {
        lkInvalid = 0, // does not parse; never stored
        lkText = 1,    // empty or only blanks and tabs
        lkSection = 2,
        lkValue = 3,
        lkComment = 4
    };

    // One line of the file.
    struct ProfileString {
        ProfileString() : kind(lkInvalid) {}
        unsigned char kind;
        Obrin::AnsiString name; // section or value name
        Obrin::AnsiString text; // the line (text), the value, the comment after ';'
    };

    typedef Obrin::Unbounded<ProfileString, Obrin::Unmanaged> Lines;

    // Raises when a file name is given and Open fails.
    explicit Profile(const Obrin::AnsiString& fileName = Obrin::EmptyCharString,
                     FileAccess access = faReadWrite, FileShare share = fsNone,
                     FileCreation creation = fcOpenAlways, unsigned long fileFlags = 0);
    // Close(), ignoring its result and any failure.
    ~Profile();

    // False when the file cannot be opened or holds a line that does not
    // parse. In the second case nothing is kept and the file is closed
    // again, so no later Close can rewrite it without its unread lines;
    // GetError() then gives ERROR_INVALID_DATA (13).
    bool Open(const Obrin::AnsiString& fileName, FileAccess access, FileShare share,
              FileCreation creation, unsigned long fileFlags);
    // Writes the lines back when dirty. False, with the lines and the
    // dirty flag kept, when the file cannot be cut, or when changes are
    // pending and no file is open (ERROR_INVALID_HANDLE).
    bool Close();

    void SetDirty(bool value) { dirty = value; }
    bool IsDirty() const { return dirty; }

    // Names and value texts holding a CR or LF are refused by a check: the
    // line they make would not read back as the line that was set.
    void CreateSection(const Obrin::AnsiString& name);
    void QuerySection(const Obrin::AnsiString& name);
    void DeleteSection(const Obrin::AnsiString& name);

    void SetValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name, int value);
    void SetValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name,
                  unsigned int value);
    void SetValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name, long value);
    void SetValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name,
                  unsigned long value);
    void SetValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name, double value);
    void SetValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name,
                  const Obrin::AnsiString& value);
    void DeleteValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name);

    // 0 (0.0) when missing; raise when the text is not a number.
    int GetInt(const Obrin::AnsiString& section, const Obrin::AnsiString& name) const;
    unsigned int GetUInt(const Obrin::AnsiString& section, const Obrin::AnsiString& name) const;
    long GetLong(const Obrin::AnsiString& section, const Obrin::AnsiString& name) const;
    unsigned long GetULong(const Obrin::AnsiString& section, const Obrin::AnsiString& name) const;
    double GetDouble(const Obrin::AnsiString& section, const Obrin::AnsiString& name) const;
    bool GetString(const Obrin::AnsiString& section, const Obrin::AnsiString& name,
                   Obrin::AnsiString& out) const;
    Obrin::AnsiString GetString(const Obrin::AnsiString& section,
                                const Obrin::AnsiString& name) const;

    bool HasSection(const Obrin::AnsiString& name) const;
    bool HasValue(const Obrin::AnsiString& section, const Obrin::AnsiString& name) const;

    // Start with an empty name and feed each result back.
    bool NextSection(Obrin::AnsiString& section) const;
    bool NextValue(const Obrin::AnsiString& section, Obrin::AnsiString& name) const;

    unsigned long GetError() const;

    const Lines& GetLines() const { return lines; }
    const File& GetFile() const { return file; }

    static bool ValidateName(const Obrin::AnsiString& name, bool isSection);
    // Classifies and parses one line (without its line end); false, with
    // kind lkInvalid, when it does not parse.
    static bool ParseLine(const Obrin::AnsiString& line, ProfileString& out);
    // The bytes of a line as written, without the line end.
    static Obrin::AnsiString FormatLine(const ProfileString& line);

private:
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    bool ReadLine(Obrin::AnsiString& line);
    bool Load();
    bool WriteBack();
    void Discard();

    unsigned long FindSection(const Obrin::AnsiString& name) const;
    unsigned long FindValue(unsigned long header, const Obrin::AnsiString& name) const;
    unsigned long NextHeader(unsigned long after) const;
    unsigned long NextValueLine(unsigned long after) const;
    unsigned long FindSetting(const Obrin::AnsiString& section,
                              const Obrin::AnsiString& name) const;
    unsigned long QuerySetting(const Obrin::AnsiString& section, const Obrin::AnsiString& name);

    Lines lines;
    File file;
    bool dirty;
};

} // namespace Velk
