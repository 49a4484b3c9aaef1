/*
 * Translates between the library's own file constants and the Win32 ones, in both directions.
 * Access, share, creation and flag words go to the system form for opening files, while attributes
 * from a directory search come back to the library form. The two flag conversions walk constant
 * tables of bit pairs and share no changing state, so the functions can be called in any order.
 */
#include <Velk/FileFlags.h>

#include <windows.h>

namespace Velk {

namespace {

struct BitMap {
    unsigned long libraryBit;
    unsigned long systemValue;
};

// In the order of the fileFlags word.
const BitMap fileFlagTable[] = {
    {ffArchive, FILE_ATTRIBUTE_ARCHIVE},
    {ffCompressed, FILE_ATTRIBUTE_COMPRESSED},
    {ffHidden, FILE_ATTRIBUTE_HIDDEN},
    {ffNormal, FILE_ATTRIBUTE_NORMAL},
    {ffReadOnly, FILE_ATTRIBUTE_READONLY},
    {ffSystem, FILE_ATTRIBUTE_SYSTEM},
    {ffTemporary, FILE_ATTRIBUTE_TEMPORARY},
    {ffDirectory, FILE_ATTRIBUTE_DIRECTORY},
    {ffWriteThrough, FILE_FLAG_WRITE_THROUGH},
    {ffOverlapped, FILE_FLAG_OVERLAPPED},
    {ffNoBuffering, FILE_FLAG_NO_BUFFERING},
    {ffRandomAccess, FILE_FLAG_RANDOM_ACCESS},
    {ffDeleteOnClose, FILE_FLAG_DELETE_ON_CLOSE},
    {ffBackupSemantics, FILE_FLAG_BACKUP_SEMANTICS},
};

// Attributes of a directory search record; the archive bit is not carried.
const BitMap findAttributeTable[] = {
    {ffReadOnly, FILE_ATTRIBUTE_READONLY},     {ffHidden, FILE_ATTRIBUTE_HIDDEN},
    {ffSystem, FILE_ATTRIBUTE_SYSTEM},         {ffDirectory, FILE_ATTRIBUTE_DIRECTORY},
    {ffNormal, FILE_ATTRIBUTE_NORMAL},         {ffTemporary, FILE_ATTRIBUTE_TEMPORARY},
    {ffCompressed, FILE_ATTRIBUTE_COMPRESSED},
};

} // namespace

// Bits other than faRead and faWrite are dropped; with both set the result is GENERIC_READ |
// GENERIC_WRITE, and 0 stays 0.
unsigned long SystemFileAccess(unsigned long access)
{
    unsigned long result = 0;
    if (access & faRead) result |= GENERIC_READ;
    if (access & faWrite) result |= GENERIC_WRITE;
    return result;
}

// The bits pass through unchanged, so the library's share values must stay numerically equal to
// FILE_SHARE_READ and FILE_SHARE_WRITE.
unsigned long SystemFileShare(unsigned long share)
{
    return share & (FILE_SHARE_READ | FILE_SHARE_WRITE);
}

unsigned long SystemFileCreation(unsigned long creation)
{
    switch (creation) {
        case fcCreateAlways: return CREATE_ALWAYS;
        case fcOpenExisting: return OPEN_EXISTING;
        case fcOpenAlways: return OPEN_ALWAYS;
        case fcTruncateExisting: return TRUNCATE_EXISTING;
        // 0 is not a valid CreateFile disposition, so an unknown value cannot turn into one that
        // creates or truncates a file.
        default: return 0;
    }
}

unsigned long SystemFileFlags(unsigned long fileFlags)
{
    unsigned long result = 0;
    for (const BitMap& entry : fileFlagTable)
        if (fileFlags & entry.libraryBit) result |= entry.systemValue;
    return result;
}

// Bits without a table entry disappear: read-only plus archive comes back as ffReadOnly alone.
unsigned long LibraryFileAttributes(unsigned long systemAttributes)
{
    unsigned long result = 0;
    for (const BitMap& entry : findAttributeTable)
        if (systemAttributes & entry.systemValue) result |= entry.libraryBit;
    return result;
}

} // namespace Velk
