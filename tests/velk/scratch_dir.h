/*
 * Gives tests a private directory and raw file access through the Windows API. ScratchDir creates
 * the directory in its constructor and hands it to RemoveTree in its destructor, so files must be
 * closed before it goes out of scope. Its operator/ builds the paths that WriteBytes and ReadBytes
 * take.
 */
#pragma once
// A fresh directory under the prefix's temporary path for one test, removed
// with everything in it afterwards, and small helpers for raw file bytes.
#include <windows.h>

#include <string>

#include <Obrin/AnsiString.h>
#include <Obrin/Exception.h>
#include <gtest/gtest.h>

namespace velktest {

inline void RemoveTree(const std::string& dir)
{
    WIN32_FIND_DATAA record;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &record);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = record.cFileName;
            // In a do-while loop continue still evaluates the condition, so the search moves on.
            // Following "." would recurse without end.
            if (name == "." || name == "..") continue;
            std::string path = dir + "\\" + name;
            // DeleteFileA refuses read-only files, so the attributes are reset first.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &record));
        // An open search handle would keep the directory from being removed.
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

class ScratchDir {
public:
    ScratchDir()
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        static unsigned counter = 0;
        // The temporary path already ends in a backslash. The process id separates parallel runs,
        // the counter separates objects within one.
        path = std::string(temp) + "velk1-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++counter);
        CreateDirectoryA(path.c_str(), 0);
    }
    ~ScratchDir() { RemoveTree(path); }
    // A copy would delete the same directory a second time.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(const std::string& name) const { return path + "\\" + name; }
    const std::string& Path() const { return path; }

private:
    std::string path;
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, 0);
    CloseHandle(h);
    ASSERT_EQ(written, bytes.size());
}

inline std::string ReadBytes(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    // A marker instead of an empty string, so an absent file differs from an empty one.
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, 0) && got) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

inline std::string Str(const Obrin::AnsiString& s)
{
    std::string out;
    // Copying by length keeps embedded NULs.
    for (unsigned long i = 0; i < s.Length(); ++i) out += s[i];
    return out;
}

} // namespace velktest
