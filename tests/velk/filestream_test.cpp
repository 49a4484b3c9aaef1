// File streams: the flag word, positioning, and Obrin values written to a
// real file and read back.
#include <Velk/FileStream.h>

#include <windows.h>

#include <string>

#include <Obrin/DateTime.h>
#include <Obrin/TimeOffset.h>
#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "exception_expect.h"

namespace {

using Obrin::AnsiString;
using velktest::Str;

// Runs the input, output and two-way file streams against real files, and checks the flag word
// that each keeps beside its file position. The empty flag follows reads, writes and moves. The
// error flag makes Read and Write return 0 until ResetErrorFlag clears it, even if a later Open
// gets the file. Opening a missing file by name sets that flag on an input stream but raises from
// the two-way stream. The later tests send Obrin values through the stream operators, check the
// exact bytes, and read them back in the same order.
class FileStreamTest : public ::testing::Test {
protected:
    AnsiString Name(const char* leaf = "s.bin") const { return AnsiString((dir / leaf).c_str()); }
    velktest::ScratchDir dir;
};

TEST_F(FileStreamTest, EmptyFlagFollowsThePosition)
{
    Velk::OutputFileStream out(Name(), Velk::faReadWrite, Velk::fsNone, Velk::fcCreateAlways, 0);
    ASSERT_TRUE(out.Succeeded());
    EXPECT_TRUE(out.IsOpened());
    // A newly created file has no bytes, yet the empty flag is not set until an operation updates
    // it.
    EXPECT_EQ(out.GetFlags(), 0u);
    EXPECT_EQ(out.Write("12345", 5), 5u);
    // After the write, position and size are both 5, which sets the flag; moving to 2 leaves three
    // bytes ahead and clears it.
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(out.SetPointer(2, Obrin::spmBegin));
    EXPECT_FALSE(out.IsEmpty());
    EXPECT_EQ(out.GetFileSize(), 5u);
}

TEST_F(FileStreamTest, ShortReadAtTheEnd)
{
    velktest::WriteBytes(dir / "s.bin", "abcd");
    Velk::InputFileStream in(Name(), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting, 0);
    char buffer[10];
    // Asking for more than is left is no failure: the count returned is what tells how much of the
    // buffer is valid.
    EXPECT_EQ(in.Read(buffer, 10), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_TRUE(in.IsEmpty());
    EXPECT_EQ(in.Read(buffer, 10), 0u);
    EXPECT_TRUE(in.Reset());
    EXPECT_EQ(in.GetPointer(), 0u);
    EXPECT_FALSE(in.IsEmpty());
    // A null buffer raises, unlike the end of the file, which only gives a count of 0.
    EXPECT_TRUE(FailsCheck([&] { in.Read(nullptr, 1); }, "InputFileStream::Read", "data"));
}

TEST_F(FileStreamTest, NullBufferForWrite)
{
    Velk::OutputFileStream out(Name(), Velk::faWrite, Velk::fsNone, Velk::fcCreateAlways, 0);
    EXPECT_TRUE(FailsCheck([&] { out.Write(nullptr, 1); }, "OutputFileStream::Write", "data"));
}

// The distance is unsigned, so the direction of a move comes from the method alone.
struct MoveCase {
    unsigned long long distance;
    Obrin::SetPointerMethod method;
    unsigned long long position;
    bool empty;
};

// The cases run in order on one stream, each starting where the last one ended: 10, 3, 10, 6, 10,
// 12, 0. At 12, past the end of the 10 bytes, the empty flag is false, because it is set only when
// the position equals the size.
const MoveCase moveCases[] = {
    {3, Obrin::spmBegin, 3, false},    {0, Obrin::spmEnd, 10, true},
    {4, Obrin::spmBackward, 6, false}, {4, Obrin::spmForward, 10, true},
    {2, Obrin::spmEnd, 12, false},     {12, Obrin::spmBackward, 0, false},
};

TEST_F(FileStreamTest, PositioningMethodsMapToTheFile)
{
    Velk::InputOutputFileStream stream(Name(), Velk::faReadWrite, Velk::fsNone,
                                       Velk::fcCreateAlways, 0);
    stream.Write("0123456789", 10);
    for (const MoveCase& c : moveCases) {
        EXPECT_TRUE(stream.SetPointer(c.distance, c.method)) << c.distance << "/" << c.method;
        EXPECT_EQ(stream.GetPointer(), c.position) << c.distance << "/" << c.method;
        EXPECT_EQ(stream.IsEmpty(), c.empty) << c.distance << "/" << c.method;
    }
    // A refused move changes neither the position nor the flags.
    stream.SetFlag(Obrin::Stream::sfEmpty);
    // The last case left the position at 0, so one step back has nowhere to go. The empty flag was
    // set by hand just before, to show that a refused move does not recompute it.
    EXPECT_FALSE(stream.SetPointer(1, Obrin::spmBackward));
    EXPECT_EQ(stream.GetPointer(), 0u);
    EXPECT_TRUE(stream.IsEmpty());
    EXPECT_TRUE(stream.Succeeded());
    EXPECT_TRUE(FailsCheck([&] { stream.SetPointer(0, static_cast<Obrin::SetPointerMethod>(7)); },
                           "FileStream::SetPointer", "method", "THROW"));
}

TEST_F(FileStreamTest, MissingFileSetsTheErrorFlagOrRaises)
{
    Velk::InputFileStream in(Name("missing"), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting, 0);
    EXPECT_TRUE(in.Failed());
    EXPECT_FALSE(in.IsOpened());
    char c;
    // With the error flag set, Read returns 0 and does not raise.
    EXPECT_EQ(in.Read(&c, 1), 0u);
    EXPECT_FALSE(in.Flush());
    EXPECT_TRUE(FailsCheck(
        [&] {
            Velk::InputOutputFileStream s(Name("missing"), Velk::faRead, Velk::fsRead,
                                          Velk::fcOpenExisting, 0);
        },
        "InputOutputFileStream::InputOutputFileStream",
        "Open(fileName, access, share, creation, flags)"));
}

TEST_F(FileStreamTest, ErrorFlagStaysThroughALaterOpenUntilCleared)
{
    velktest::WriteBytes(dir / "s.bin", "xyz");
    Velk::InputFileStream in(Name("missing"), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting, 0);
    ASSERT_TRUE(in.Failed());
    // The file does open, but Open returns false because the flag from the first failure still
    // stands.
    EXPECT_FALSE(in.Open(Name(), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting, 0));
    EXPECT_TRUE(in.IsOpened());
    char buffer[4];
    // The blocked read does not move the position: after the reset, all three bytes of "xyz" are
    // still there to read.
    EXPECT_EQ(in.Read(buffer, 3), 0u);
    in.ResetErrorFlag();
    EXPECT_EQ(in.Read(buffer, 3), 3u);
    EXPECT_TRUE(in.Close());
    EXPECT_FALSE(in.IsOpened());
    EXPECT_TRUE(in.Close());
}

TEST_F(FileStreamTest, SecondHandleOnAFile)
{
    Velk::File shared(Name(), Velk::faReadWrite, Velk::fsReadWrite, Velk::fcOpenAlways, 0);
    shared.Write("data", 4);
    // The stream opens a handle of its own, which the sharing mode of the first one must allow.
    // The first handle's position is 4 after its write, while the stream starts at 0.
    Velk::InputFileStream in(shared);
    ASSERT_TRUE(in.Succeeded());
    char buffer[4];
    EXPECT_EQ(in.Read(buffer, 4), 4u); // its own position, from the start
    EXPECT_EQ(std::string(buffer, 4), "data");

    // Without sharing, a second handle is refused for as long as this one is open.
    Velk::File exclusive(Name("x.bin"), Velk::faReadWrite, Velk::fsNone, Velk::fcCreateAlways, 0);
    Velk::InputFileStream refused(exclusive);
    EXPECT_TRUE(refused.Failed());
    Velk::InputOutputFileStream alsoRefused(exclusive); // does not raise
    EXPECT_TRUE(alsoRefused.Failed());
}

TEST_F(FileStreamTest, SecondHandleKeepsWhatTheFirstWrote)
{
    // The first handle was created with a truncating value; the stream's
    // own handle opens the file as it now is.
    for (Velk::FileCreation creation : {Velk::fcCreateAlways, Velk::fcTruncateExisting}) {
        // The truncating value needs an existing file, so one is written first. Its three bytes
        // also differ in length from the four of "kept".
        velktest::WriteBytes(dir / "s.bin", "old");
        Velk::File file(Name(), Velk::faReadWrite, Velk::fsReadWrite, creation, 0);
        ASSERT_EQ(file.Write("kept", 4), 4u);
        Velk::InputFileStream in(file);
        ASSERT_TRUE(in.Succeeded()) << creation;
        // A size of 0 here would mean that the stream had repeated the truncating creation value.
        EXPECT_EQ(in.GetFileSize(), 4u) << creation;
        char buffer[8] = {};
        EXPECT_EQ(in.Read(buffer, sizeof buffer), 4u) << creation;
        EXPECT_EQ(std::string(buffer, 4), "kept") << creation;
        in.Close();
        file.Close();
        EXPECT_EQ(velktest::ReadBytes(dir / "s.bin"), "kept") << creation;
    }
    // A closed file is opened with the value it remembers, truncating.
    Velk::File closed;
    ASSERT_TRUE(closed.Create(Name("new.bin"), Velk::faReadWrite, Velk::fsReadWrite,
                              Velk::fcCreateAlways, 0));
    ASSERT_EQ(closed.Write("zz", 2), 2u);
    // Close keeps the name and the opening values, and the stream below opens the file from them.
    // The two bytes just written are lost, so its size is 0.
    closed.Close();
    Velk::OutputFileStream out(closed);
    ASSERT_TRUE(out.Succeeded());
    EXPECT_EQ(out.GetFile().GetCreation(), Velk::fcCreateAlways);
    EXPECT_EQ(out.GetFileSize(), 0u);
}

TEST_F(FileStreamTest, FailedFlushSetsTheErrorFlag)
{
    Velk::OutputFileStream closed;
    EXPECT_FALSE(closed.IsOpened());
    EXPECT_TRUE(closed.Succeeded());
    // A stream that was never opened starts without an error; it is the failed flush that sets the
    // flag, and the write after it then returns 0.
    EXPECT_FALSE(closed.Flush());
    EXPECT_TRUE(closed.Failed());
    EXPECT_EQ(closed.Write("x", 1), 0u);
}

TEST_F(FileStreamTest, FlushClearsTheDirtyFlag)
{
    Velk::OutputFileStream out(Name(), Velk::faWrite, Velk::fsNone, Velk::fcCreateAlways, 0);
    out.SetFlag(Obrin::Stream::sfDirty);
    EXPECT_TRUE(out.Flush());
    EXPECT_FALSE(out.IsDirty());
    EXPECT_TRUE(out.SetEndOfFile());
}

TEST_F(FileStreamTest, ValuesSerialiseToTheFileAndBack)
{
    const Obrin::DateTime when(Obrin::Date(5, Obrin::mMarch, 2024), Obrin::Time(10, 20, 30, 456));
    {
        // The stream has the file to itself, so the block must end before the bytes can be read
        // from disk.
        Velk::OutputFileStream out(Name(), Velk::faWrite, Velk::fsNone, Velk::fcCreateAlways, 0);
        Obrin::OutputStream& os = out;
        os << AnsiString("AB") << 0x12345678 << static_cast<unsigned short>(0x1234) << 2.5 << true;
        os << when << Obrin::TimeOffset(1, 2) << AnsiString();
    }
    std::string bytes = velktest::ReadBytes(dir / "s.bin");
    // A string is stored as a four-byte length, low byte first, and then its characters. The
    // explicit length 6 is needed because the literal contains zero bytes.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x02\x00\x00\x00\x41\x42", 6));
    EXPECT_EQ(bytes.substr(6, 4), "\x78\x56\x34\x12");
    EXPECT_EQ(bytes.substr(10, 2), "\x34\x12");
    // The date starts at 21, after 6 + 4 + 2 + 8 + 1 bytes. It holds day 5, month 3, the year as
    // E8 07 (0x07E8 = 2024), then 10, 20, 30 and the milliseconds as C8 01 (0x01C8 = 456).
    EXPECT_EQ(bytes.substr(21, 9), std::string("\x05\x03\xE8\x07\x0A\x14\x1E\xC8\x01", 9));
    EXPECT_EQ(bytes.size(), 6u + 4 + 2 + 8 + 1 + 9 + 8 + 4);

    Velk::InputFileStream in(Name(), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting, 0);
    Obrin::InputStream& is = in;
    // Both strings start as "old", so the test shows that a stored empty string replaces the
    // earlier text. The values must be read in the order they were written, since the bytes carry
    // no type marks.
    AnsiString text("old"), empty("old");
    int i = 0;
    unsigned short us = 0;
    double d = 0;
    bool b = false;
    Obrin::DateTime readWhen;
    Obrin::TimeOffset offset;
    is >> text >> i >> us >> d >> b >> readWhen >> offset >> empty;
    EXPECT_EQ(Str(text), "AB");
    EXPECT_EQ(i, 0x12345678);
    EXPECT_EQ(us, 0x1234);
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(b);
    EXPECT_TRUE(readWhen == when);
    EXPECT_TRUE(offset == Obrin::TimeOffset(1, 2));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(in.IsEmpty());
    // Past the end the operators raise and leave the value alone.
    int more = 7;
    // No bytes are left, so the read gives 0 instead of sizeof(int), and the operator raises
    // before it changes `more`.
    EXPECT_TRUE(FailsCheck([&] { is >> more; }, "InputStream::operator >>",
                           "Read(&i, sizeof(i))==sizeof(i)"));
    EXPECT_EQ(more, 7);
}

TEST_F(FileStreamTest, InputOutputStreamReadsWhatItWrote)
{
    Velk::InputOutputFileStream stream(Name(), Velk::faReadWrite, Velk::fsNone,
                                       Velk::fcCreateAlways, 0);
    stream << AnsiString("\xCA\xE0\xF1\xF1\xE0") << 42L; // Касса
    EXPECT_TRUE(stream.IsEmpty());
    // Reading and writing share one position, so the stream has to go back to the start before it
    // can read its own output.
    EXPECT_TRUE(stream.Reset());
    AnsiString text;
    long value = 0;
    stream >> text >> value;
    EXPECT_EQ(Str(text), "\xCA\xE0\xF1\xF1\xE0");
    EXPECT_EQ(value, 42L);
    // Both directions share one flag word.
    Obrin::InputOutputStream& both = stream;
    Obrin::InputStream& in = both;
    Obrin::OutputStream& out = both;
    // The flag is set through the input side and seen through the output side, where it blocks the
    // write until it is cleared.
    in.SetFlag(Obrin::Stream::sfError);
    EXPECT_TRUE(out.Failed());
    EXPECT_EQ(out.Write("x", 1), 0u);
    stream.ResetErrorFlag();
    EXPECT_EQ(out.Write("x", 1), 1u);
}

} // namespace
