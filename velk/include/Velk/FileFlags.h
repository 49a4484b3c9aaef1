#pragma once
// Access, sharing, creation and attribute/flag bits shared by the profile
// store, the file class, the file streams and the serial port.
#include <Velk/Export.h>

namespace Velk {

enum FileAccess : unsigned char {
    faNone = 0x00,  // device and attribute queries
    faRead = 0x01,  // GENERIC_READ
    faWrite = 0x02, // GENERIC_WRITE
    faReadWrite = 0x03
};

enum FileShare : unsigned char {
    fsNone = 0x00,
    fsRead = 0x01,  // FILE_SHARE_READ
    fsWrite = 0x02, // FILE_SHARE_WRITE
    fsReadWrite = 0x03
};

enum FileCreation : unsigned char {
    fcCreateAlways = 1,    // CREATE_ALWAYS
    fcOpenExisting = 2,    // OPEN_EXISTING
    fcOpenAlways = 3,      // OPEN_ALWAYS
    fcTruncateExisting = 4 // TRUNCATE_EXISTING
};

// Bits of the fileFlags word.
enum FileFlag : unsigned long {
    ffArchive = 0x0001,
    ffCompressed = 0x0002,
    ffHidden = 0x0004,
    ffNormal = 0x0008,
    ffReadOnly = 0x0010,
    ffSystem = 0x0020,
    ffTemporary = 0x0040,
    ffDirectory = 0x0080,
    ffWriteThrough = 0x0100,
    ffOverlapped = 0x0200,
    ffNoBuffering = 0x0400,
    ffRandomAccess = 0x0800,
    ffDeleteOnClose = 0x1000,
    ffBackupSemantics = 0x2000
};

// The system values of the above, for CreateFileA.
VELK_API unsigned long SystemFileAccess(unsigned long access);
VELK_API unsigned long SystemFileShare(unsigned long share);
// 0 (rejected by the system) for a value outside 1..4.
VELK_API unsigned long SystemFileCreation(unsigned long creation);
VELK_API unsigned long SystemFileFlags(unsigned long fileFlags);
// The library's attribute bits (low byte of the fileFlags word) of a
// system attribute word; the archive bit is not carried.
VELK_API unsigned long LibraryFileAttributes(unsigned long systemAttributes);

} // namespace Velk
