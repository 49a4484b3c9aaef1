// The file object on real files in a scratch directory.
#include <Velk/File.h>

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "exception_expect.h"

namespace {

using velktest::Str;

// Gives each test its own scratch directory. File objects local to a test body are destroyed
// before the fixture, so their handles are closed by the time the directory object goes.
class FileTest : public ::testing::Test {
protected:
    // Builds the full path in the library's own string type, so the tests can name files by their
    // last part.
    Obrin::AnsiString Name(const char* leaf) const
    {
        return Obrin::AnsiString((dir / leaf).c_str());
    }
    velktest::ScratchDir dir;
};

TEST_F(FileTest, OpenExistingOfAMissingFileFailsAndKeepsTheArguments)
{
    Velk::File file;
    EXPECT_FALSE(file.Create(Name("missing.bin"), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting,
                             Velk::ffNormal));
    EXPECT_EQ(file.GetError(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(file.IsValid());
    // The failed open still left its arguments in the object, so a caller can report what was
    // tried.
    EXPECT_EQ(Str(file.GetFileName()), dir / "missing.bin");
    EXPECT_EQ(file.GetAccess(), Velk::faRead);
    EXPECT_EQ(file.GetShare(), Velk::fsRead);
    EXPECT_EQ(file.GetCreation(), Velk::fcOpenExisting);
    EXPECT_EQ(file.GetFileFlags(), static_cast<unsigned long>(Velk::ffNormal));

    // The object can be used again after a failure; fcOpenAlways now creates the file that
    // fcOpenExisting could not find.
    EXPECT_TRUE(
        file.Create(Name("missing.bin"), Velk::faReadWrite, Velk::fsNone, Velk::fcOpenAlways, 0));
    EXPECT_TRUE(file.IsValid());
    EXPECT_EQ(file.GetType(), Velk::ftDisk);
    file.Close();
    EXPECT_TRUE(Velk::File::FileExists(Name("missing.bin")));
}

TEST_F(FileTest, UnknownCreationValueFails)
{
    Velk::File file;
    // The value 5 is translated to 0, as the table near the end of the file shows. That is not a
    // valid system disposition, so the call is refused and no file appears.
    EXPECT_FALSE(file.Create(Name("x"), Velk::faReadWrite, Velk::fsNone,
                             static_cast<Velk::FileCreation>(5), 0));
    EXPECT_FALSE(file.IsValid());
    EXPECT_FALSE(Velk::File::FileExists(Name("x")));
}

TEST_F(FileTest, ConstructorRaisesWhenTheOpenFails)
{
    // The object is built inside a lambda so that the raise from its constructor can be caught and
    // its function and condition compared.
    EXPECT_TRUE(FailsCheck(
        [&] {
            Velk::File file(Name("missing"), Velk::faRead, Velk::fsNone, Velk::fcOpenExisting, 0);
        },
        "File::File", "Create(nm, acc, shr, creat, f)"));
}

// The distance is unsigned, so the direction comes from the method; the expected value is counted
// from the start of the file.
struct PointerStep {
    unsigned long long distance;
    Velk::SetFilePointerMethod method;
    unsigned long long expected;
};

// The steps form a chain and cannot be reordered. From 10, back 4 gives 6; the end is 10; 3 from
// the start is 3; forward 5 gives 8; 2 past the end is 12; back 12 gives 0.
const PointerStep pointerSteps[] = {
    {4, Velk::fpBackward, 6}, {0, Velk::fpEnd, 10}, {3, Velk::fpBegin, 3},
    {5, Velk::fpForward, 8},  {2, Velk::fpEnd, 12}, {12, Velk::fpBackward, 0},
};

TEST_F(FileTest, PointerMovesFromEveryOrigin)
{
    Velk::File file(Name("p.bin"), Velk::faReadWrite, Velk::fsNone, Velk::fcCreateAlways, 0);
    // Leaves the position at 10, which the first step counts back from.
    ASSERT_EQ(file.Write("0123456789", 10), 10u);
    for (const PointerStep& step : pointerSteps) {
        EXPECT_TRUE(file.SetPointer(step.distance, step.method));
        EXPECT_EQ(file.GetPointer(), step.expected) << step.distance << " / " << step.method;
    }
    // Before the start is refused and the position stays.
    EXPECT_FALSE(file.SetPointer(1, Velk::fpBackward));
    EXPECT_EQ(file.GetError(), static_cast<unsigned long>(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(file.GetPointer(), 0u);
    // An unknown method is a caller's mistake and raises, while a refused move just returns false.
    EXPECT_TRUE(FailsCheck([&] { file.SetPointer(0, static_cast<Velk::SetFilePointerMethod>(4)); },
                           "File::SetPointer", "method", "THROW"));
}

TEST_F(FileTest, SetEndOfFileCutsAtThePosition)
{
    Velk::File file(Name("cut.bin"), Velk::faReadWrite, Velk::fsNone, Velk::fcCreateAlways, 0);
    file.Write("0123456789", 10);
    EXPECT_TRUE(file.SetPointer(3, Velk::fpBegin));
    EXPECT_TRUE(file.SetEndOfFile());
    EXPECT_EQ(file.GetSize(), 3u);
    // The file was opened without sharing, so it has to be closed before its bytes can be read by
    // other means.
    file.Close();
    EXPECT_EQ(velktest::ReadBytes(dir / "cut.bin"), "012");
}

TEST_F(FileTest, PositionsAndSizesPastFourGigabytes)
{
    // 3 GiB is 0xC0000000, which would turn negative in a signed 32-bit value; 5 GiB is
    // 0x140000000 and needs the high half as well.
    const unsigned long long threeGiB = 3ULL << 30;
    const unsigned long long fiveGiB = 5ULL << 30;
    Velk::File file(Name("big.bin"), Velk::faReadWrite, Velk::fsNone, Velk::fcCreateAlways, 0);
    EXPECT_TRUE(file.SetPointer(threeGiB, Velk::fpBegin));
    EXPECT_EQ(file.GetPointer(), threeGiB);
    EXPECT_TRUE(file.SetPointer(fiveGiB, Velk::fpBegin));
    EXPECT_EQ(file.GetPointer(), fiveGiB);
    // A position whose low half is all ones is a position, not a failure.
    EXPECT_TRUE(file.SetPointer(0xFFFFFFFFULL, Velk::fpBegin));
    EXPECT_EQ(file.GetPointer(), 0xFFFFFFFFULL);
    // A sparse file of 4 GiB - 1 bytes: its size has the same low half.
    ASSERT_TRUE(file.SetEndOfFile());
    EXPECT_EQ(file.GetSize(), 0xFFFFFFFFULL);
    EXPECT_TRUE(file.SetPointer(fiveGiB, Velk::fpBegin));
    // One byte written at offset 5 GiB stretches the file to 5 GiB + 1, with a gap before it that
    // was never written.
    EXPECT_EQ(file.Write("x", 1), 1u);
    EXPECT_EQ(file.GetSize(), fiveGiB + 1);
    // The write moved the position past the byte, so one step back is needed to read it again.
    EXPECT_TRUE(file.SetPointer(1, Velk::fpBackward));
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'x');
    EXPECT_TRUE(file.Delete());
    EXPECT_FALSE(Velk::File::FileExists(Name("big.bin")));
}

TEST_F(FileTest, ReadAtTheEndGivesZeroAndAClosedFileRaises)
{
    Velk::File file(Name("r.bin"), Velk::faReadWrite, Velk::fsNone, Velk::fcCreateAlways, 0);
    file.Write("abcd", 4);
    char buffer[16];
    // The write left the position at the end, so the read succeeds with zero bytes and does not
    // raise.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    file.SetPointer(1, Velk::fpBegin);
    // Sixteen bytes are asked for from offset 1 of four, so three come back, and a short read is
    // not an error.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "bcd");
    file.Close();
    EXPECT_TRUE(FailsCheck([&] { file.Read(buffer, 1); }, "File::Read",
                           "::ReadFile(GetHandle(), data, size, &readen, 0)"));
    EXPECT_TRUE(FailsCheck([&] { file.Write(buffer, 1); }, "File::Write",
                           "::WriteFile(GetHandle(), data, size, &written, 0)"));
    // The raised condition tests for a low half of 0xFFFFFFFF, the system's failure mark; the test
    // of large files shows that a real size with that low half is still accepted.
    EXPECT_TRUE(FailsCheck([&] { file.GetSize(); }, "File::GetSize", "fileSizeLow!=0xFFFFFFFF"));
    EXPECT_TRUE(FailsCheck([&] { file.GetLastWriteTime(); }, "File::GetLastWriteTime",
                           "::GetFileTime(GetHandle(), 0, 0, &ft)"));
    EXPECT_TRUE(FailsCheck([&] { file.GetCreationTime(); }, "File::GetCreationTime",
                           "::GetFileTime(GetHandle(), &ft, 0, 0)"));
    EXPECT_TRUE(FailsCheck([&] { file.GetLastAccessTime(); }, "File::GetLastAccessTime",
                           "::GetFileTime(GetHandle(), 0, &ft, 0)"));
    // The pointer calls differ from the rest on a closed file: they answer 0 and false and do not
    // raise.
    EXPECT_EQ(file.GetPointer(), 0u);
    EXPECT_FALSE(file.SetPointer(0, Velk::fpBegin));
}

TEST_F(FileTest, WritingToAReadOnlyHandleRaises)
{
    velktest::WriteBytes(dir / "ro.bin", "abc");
    Velk::File file(Name("ro.bin"), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting, 0);
    EXPECT_TRUE(FailsCheck([&] { file.Write("x", 1); }, "File::Write",
                           "::WriteFile(GetHandle(), data, size, &written, 0)"));
    // The handle is still open here; its fsRead sharing is what lets the content be read beside
    // it.
    EXPECT_EQ(velktest::ReadBytes(dir / "ro.bin"), "abc");
}

TEST_F(FileTest, DeleteClosesFirst)
{
    Velk::File file(Name("d.bin"), Velk::faReadWrite, Velk::fsNone, Velk::fcCreateAlways, 0);
    // With no sharing allowed, the object's own handle would block the deletion, so it is closed
    // before the file is removed.
    EXPECT_TRUE(file.Delete());
    EXPECT_FALSE(file.IsValid());
    EXPECT_FALSE(Velk::File::FileExists(Name("d.bin")));
    // The name outlives the closing, so a second Delete does reach the system and reports that the
    // file is gone.
    EXPECT_FALSE(file.Delete());
    EXPECT_EQ(file.GetError(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileTest, FileExistsOnlyForFiles)
{
    velktest::WriteBytes(dir / "here.txt", "x");
    CreateDirectoryA((dir / "sub").c_str(), 0);
    EXPECT_TRUE(Velk::File::FileExists(Name("here.txt")));
    // The path exists, but a directory does not count as a file.
    EXPECT_FALSE(Velk::File::FileExists(Name("sub")));
    EXPECT_FALSE(Velk::File::FileExists(Name("nothing.txt")));
}

TEST_F(FileTest, FileTimesReadBackEqual)
{
    Velk::File file(Name("t.bin"), Velk::faReadWrite, Velk::fsNone, Velk::fcCreateAlways, 0);
    // The 400 milliseconds are part of the comparison below, so a conversion that dropped parts of
    // a second would fail.
    Obrin::DateTime when(Obrin::Date(14, Obrin::mMarch, 2024), Obrin::Time(10, 20, 30, 400));
    ASSERT_TRUE(file.SetLastWriteTime(when));
    EXPECT_TRUE(file.GetLastWriteTime() == when);
    Obrin::DateTime created(Obrin::Date(2, Obrin::mJanuary, 2020), Obrin::Time(8, 0, 0, 0));
    // Wine keeps no settable creation time on a Unix file system, so only
    // the call and that it leaves the other times alone are checked.
    EXPECT_TRUE(file.SetCreationTime(created));
    EXPECT_TRUE(file.GetLastWriteTime() == when);
    Obrin::DateTime accessed(Obrin::Date(1, Obrin::mJuly, 2023), Obrin::Time(23, 59, 58, 0));
    ASSERT_TRUE(file.SetLastAccessTime(accessed));
    EXPECT_TRUE(file.GetLastAccessTime() == accessed);
    // The UTC instant on disk: Moscow is three hours ahead.
    FILETIME ft;
    ASSERT_TRUE(GetFileTime(file.GetHandle(), 0, 0, &ft));
    SYSTEMTIME st;
    FileTimeToSystemTime(&ft, &st);
    // 10:20 local time must be stored as 7:20 UTC, so the check holds only where the local zone is
    // three hours ahead. Reading through the system call avoids a conversion error that cancels
    // itself out on the way back.
    EXPECT_EQ(st.wHour, 7);
    EXPECT_EQ(st.wMinute, 20);
}

TEST_F(FileTest, ByteRangeLocksBetweenTwoHandles)
{
    // Both handles share reading and writing; otherwise the second open would fail and no lock
    // could be tried.
    Velk::File first(Name("l.bin"), Velk::faReadWrite, Velk::fsReadWrite, Velk::fcCreateAlways, 0);
    Velk::File second(Name("l.bin"), Velk::faReadWrite, Velk::fsReadWrite, Velk::fcOpenExisting, 0);
    first.Write("0123456789", 10);
    const unsigned long long high = 6ULL << 30; // past 4 GiB: both halves of the offset
    // Covers bytes 2 to 5. The second handle is therefore refused at 3 and accepted at 6, the
    // first byte after the range.
    ASSERT_TRUE(first.Lock(2, 4, Velk::flExclusive | Velk::flFailImmediately));
    // Windows lets a range past the end be locked, so the ten-byte file need not grow to 6 GiB.
    ASSERT_TRUE(first.Lock(high, 1, Velk::flExclusive | Velk::flFailImmediately));
    // Without flExclusive this asks for a shared lock, and even that clashes with the exclusive
    // one. flFailImmediately makes the call return instead of waiting for a lock this same thread
    // holds.
    EXPECT_FALSE(second.Lock(3, 1, Velk::flFailImmediately));
    EXPECT_EQ(second.GetError(), static_cast<unsigned long>(ERROR_LOCK_VIOLATION));
    EXPECT_FALSE(second.Lock(high, 1, Velk::flFailImmediately));
    EXPECT_TRUE(second.Lock(6, 2, Velk::flFailImmediately)); // outside the range
    EXPECT_TRUE(first.Unlock(2, 4));
    // The range was released on the line before, so there is nothing left to unlock and the call
    // fails.
    EXPECT_FALSE(first.Unlock(2, 4));
    EXPECT_TRUE(second.Lock(3, 1, Velk::flExclusive | Velk::flFailImmediately));
    // Shared locks do not exclude each other.
    EXPECT_TRUE(first.Lock(0, 1, Velk::flFailImmediately));
    EXPECT_TRUE(second.Lock(0, 1, Velk::flFailImmediately));
}

TEST_F(FileTest, FlushBuffers)
{
    Velk::File file(Name("f.bin"), Velk::faReadWrite, Velk::fsNone, Velk::fcCreateAlways,
                    Velk::ffWriteThrough);
    file.Write("abc", 3);
    EXPECT_TRUE(file.FlushBuffers());
    file.Close();
    // Flushing a closed file returns false, unlike reading or writing, which raise.
    EXPECT_FALSE(file.FlushBuffers());
}

// One flag of the library beside the system bit it must turn into.
struct FlagCase {
    unsigned long library;
    unsigned long system;
};

const FlagCase flagCases[] = {
    {Velk::ffArchive, FILE_ATTRIBUTE_ARCHIVE},
    {Velk::ffCompressed, FILE_ATTRIBUTE_COMPRESSED},
    {Velk::ffHidden, FILE_ATTRIBUTE_HIDDEN},
    {Velk::ffNormal, FILE_ATTRIBUTE_NORMAL},
    {Velk::ffReadOnly, FILE_ATTRIBUTE_READONLY},
    {Velk::ffSystem, FILE_ATTRIBUTE_SYSTEM},
    {Velk::ffTemporary, FILE_ATTRIBUTE_TEMPORARY},
    {Velk::ffDirectory, FILE_ATTRIBUTE_DIRECTORY},
    {Velk::ffWriteThrough, FILE_FLAG_WRITE_THROUGH},
    {Velk::ffOverlapped, FILE_FLAG_OVERLAPPED},
    {Velk::ffNoBuffering, FILE_FLAG_NO_BUFFERING},
    {Velk::ffRandomAccess, FILE_FLAG_RANDOM_ACCESS},
    {Velk::ffDeleteOnClose, FILE_FLAG_DELETE_ON_CLOSE},
    {Velk::ffBackupSemantics, FILE_FLAG_BACKUP_SEMANTICS},
    {0x4000 | 0x80000000UL, 0}, // unknown bits are dropped
};

TEST(FileFlags, TranslatedBitByBit)
{
    unsigned long all = 0, allSystem = 0;
    for (const FlagCase& c : flagCases) {
        // Tested singly, a flag wired to a wrong system bit is named in the failure message, in
        // hexadecimal.
        EXPECT_EQ(Velk::SystemFileFlags(c.library), c.system) << std::hex << c.library;
        all |= c.library;
        allSystem |= c.system;
    }
    // The combined value also holds the unknown bits from the last row, which must add nothing to
    // the result.
    EXPECT_EQ(Velk::SystemFileFlags(all), allSystem);
    EXPECT_EQ(Velk::SystemFileAccess(Velk::faReadWrite),
              static_cast<unsigned long>(GENERIC_READ | GENERIC_WRITE));
    EXPECT_EQ(Velk::SystemFileAccess(Velk::faNone), 0u);
    // Of the eight bits set, just reading and writing have a meaning for sharing; the others must
    // vanish.
    EXPECT_EQ(Velk::SystemFileShare(0xFF),
              static_cast<unsigned long>(FILE_SHARE_READ | FILE_SHARE_WRITE));
    // Indexed by the library's creation value. Values 0 and 5 lie outside the known range 1 to 4
    // and give 0, which the system does not accept as a disposition.
    const unsigned long dispositions[] = {0,           CREATE_ALWAYS,     OPEN_EXISTING,
                                          OPEN_ALWAYS, TRUNCATE_EXISTING, 0};
    for (unsigned long v = 0; v < 6; ++v)
        EXPECT_EQ(Velk::SystemFileCreation(v), dispositions[v]) << v;
}

TEST(FileType, DiskCharacterDevicePipeAndClosed)
{
    // NUL is always present on Windows, so it serves as a character device that needs no hardware.
    Velk::File device(Obrin::AnsiString("NUL"), Velk::faReadWrite, Velk::fsReadWrite,
                      Velk::fcOpenExisting, 0);
    EXPECT_EQ(device.GetType(), Velk::ftChar);
    HANDLE readEnd = 0, writeEnd = 0;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, 0, 0));
    Velk::File pipe;
    pipe.SetHandle(readEnd); // the file object owns the read end from here
    EXPECT_EQ(pipe.GetType(), Velk::ftPipe);
    // Only the read end was handed to the file object, so the test has to close the write end
    // itself.
    CloseHandle(writeEnd);
    Velk::File closed;
    EXPECT_EQ(closed.GetType(), Velk::ftUnknown);
}

TEST_F(FileTest, DeleteOnCloseFlagReachesTheSystem)
{
    {
        // The inner block ends the object's life, and closing its handle there is what makes the
        // system remove the file; no Delete call is involved.
        Velk::File file(Name("gone.tmp"), Velk::faReadWrite, Velk::fsReadWrite,
                        Velk::fcCreateAlways, Velk::ffDeleteOnClose | Velk::ffTemporary);
        // The file is still there while the handle is open, so its absence afterwards comes from
        // the closing.
        EXPECT_TRUE(Velk::File::FileExists(Name("gone.tmp")));
    }
    EXPECT_FALSE(Velk::File::FileExists(Name("gone.tmp")));
}

} // namespace
