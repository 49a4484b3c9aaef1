// Mappings of files and of the paging file, and views of them.
#include <Velk/FileMapping.h>

#include <windows.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "exception_expect.h"

namespace {

// Maps files and paging-file memory through views, and checks what each step returns and leaves
// behind. Control runs from a Velk::File to a FileMapping and on to a FileView, whose address is
// then read or written directly. Tests that change data compare it afterwards through a separate
// route, such as the raw bytes on disk, the file's own handle or a second mapping. A refused
// Create or Open returns false, while the constructors raise for the same failures. The fixture
// gives each test a new data.bin of 100 known bytes; the translation test at the end needs no
// files.
class FileMappingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The letters repeat every 26 bytes, so a byte tells its position: offset 10 holds 'K',
        // and the last one, offset 99, holds 'V' since 99 % 26 is 21.
        for (int i = 0; i < 100; ++i) content += static_cast<char>('A' + i % 26);
        velktest::WriteBytes(dir / "data.bin", content);
    }
    Obrin::AnsiString Name(const char* leaf) const
    {
        return Obrin::AnsiString((dir / leaf).c_str());
    }

    // Objects declared in a test body are destroyed before the fixture's members, so files,
    // mappings and views there end before this directory object does.
    velktest::ScratchDir dir;
    std::string content;
};

TEST_F(FileMappingTest, ReadOnlyViewOfTheWholeFile)
{
    Velk::File file(Name("data.bin"), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting, 0);
    // A maximum size of 0 takes the file's current size, here 100 bytes.
    Velk::FileMapping mapping(file, 0, Velk::fmpReadOnly, Velk::fmfNone, Obrin::EmptyCharString);
    EXPECT_TRUE(mapping.IsValid());
    Velk::FileView view;
    EXPECT_EQ(view.GetAddress(), nullptr);
    // Length 0 maps from the offset to the end of the mapping, which is why 100 bytes can be read
    // below.
    ASSERT_TRUE(view.Create(mapping, 0, 0, Velk::fvaReadOnly));
    ASSERT_NE(view.GetAddress(), nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(view.GetAddress()), 100), content);
    EXPECT_TRUE(view.Close());
    EXPECT_EQ(view.GetAddress(), nullptr);
    // Closing a view that is already closed counts as success.
    EXPECT_TRUE(view.Close());
}

TEST_F(FileMappingTest, WritesThroughAViewReachTheFile)
{
    {
        // The file is opened without sharing, so the inner block has to end before ReadBytes can
        // open it. Destruction runs in reverse order: view, mapping, file.
        Velk::File file(Name("data.bin"), Velk::faReadWrite, Velk::fsNone, Velk::fcOpenExisting, 0);
        Velk::FileMapping mapping;
        ASSERT_TRUE(
            mapping.Create(file, 0, Velk::fmpReadWrite, Velk::fmfNone, Obrin::EmptyCharString));
        Velk::FileView view(mapping, 0, 10, Velk::fvaReadWrite);
        std::memcpy(view.GetAddress(), "0123456789", 10);
        EXPECT_TRUE(view.Flush(0));
    }
    // Only the first 10 bytes change; the rest must still run on from 'K' at offset 10.
    EXPECT_EQ(velktest::ReadBytes(dir / "data.bin"), "0123456789" + content.substr(10));
}

TEST_F(FileMappingTest, CopyOnWriteViewLeavesTheFileAlone)
{
    {
        Velk::File file(Name("data.bin"), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting, 0);
        // Write-copy protection needs only read access to the file, because changed pages never go
        // back to it.
        Velk::FileMapping mapping(file, 0, Velk::fmpWriteCopy, Velk::fmfNone,
                                  Obrin::EmptyCharString);
        Velk::FileView view(mapping, 0, 0, Velk::fvaCopy);
        // This write gives the process a private copy of the page, so the view shows '#' while the
        // file keeps 'A'.
        static_cast<char*>(view.GetAddress())[0] = '#';
        EXPECT_EQ(static_cast<char*>(view.GetAddress())[0], '#');
    }
    EXPECT_EQ(velktest::ReadBytes(dir / "data.bin"), content);
}

TEST_F(FileMappingTest, ViewAtAnOffsetOfTheGranularity)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // A view's offset must be a multiple of the allocation granularity. With the common 65536, the
    // file is 65552 bytes long and "HELLO" starts at 65536, the first usable offset after 0.
    std::string big(info.dwAllocationGranularity + 16, '.');
    big.replace(info.dwAllocationGranularity, 5, "HELLO");
    velktest::WriteBytes(dir / "big.bin", big);
    Velk::File file(Name("big.bin"), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting, 0);
    Velk::FileMapping mapping(file, 0, Velk::fmpReadOnly, Velk::fmfNone, Obrin::EmptyCharString);
    Velk::FileView view(mapping, info.dwAllocationGranularity, 5, Velk::fvaReadOnly);
    EXPECT_EQ(std::string(static_cast<const char*>(view.GetAddress()), 5), "HELLO");
    // An offset off the granularity is refused by the system.
    Velk::FileView odd;
    EXPECT_FALSE(odd.Create(mapping, 3, 5, Velk::fvaReadOnly));
    EXPECT_EQ(odd.GetAddress(), nullptr);
}

TEST_F(FileMappingTest, NamedPagingFileMappingIsShared)
{
    // The process id keeps test runs going on at the same time from opening each other's mapping.
    Obrin::AnsiString name(("Local\\velk1-map-" + std::to_string(GetCurrentProcessId())).c_str());
    Velk::FileMapping created;
    // This overload takes no file, so there is no file size to fall back on and the size must be
    // given.
    ASSERT_TRUE(created.Create(4096, Velk::fmpReadWrite, Velk::fmfCommit, name));
    EXPECT_TRUE(created.GetMappingName() == name);
    Velk::FileView writer(created, 0, 0, Velk::fvaReadWrite);
    // Seven bytes include the terminating null that the string comparison through the reader
    // relies on.
    std::memcpy(writer.GetAddress(), "shared", 7);

    Velk::FileMapping opened;
    // The name can be opened only while some handle or view keeps the mapping alive, so `created`
    // must still be open here.
    ASSERT_TRUE(opened.Open(name, Velk::fmpReadOnly, Velk::fmfNone, false));
    Velk::FileView reader(opened, 0, 0, Velk::fvaReadOnly);
    EXPECT_STREQ(static_cast<const char*>(reader.GetAddress()), "shared");

    Velk::FileMapping missing;
    EXPECT_FALSE(missing.Open(Obrin::AnsiString("Local\\velk1-no-such-mapping"), Velk::fmpReadOnly,
                              Velk::fmfNone, false));
    EXPECT_EQ(missing.GetError(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(missing.IsValid());
}

TEST_F(FileMappingTest, ConstructorsRaiseWhenTheSystemRefuses)
{
    velktest::WriteBytes(dir / "empty.bin", "");
    Velk::File empty(Name("empty.bin"), Velk::faRead, Velk::fsRead, Velk::fcOpenExisting, 0);
    // An empty file with maximum size 0 cannot be mapped.
    EXPECT_TRUE(FailsCheck(
        [&] {
            Velk::FileMapping m(empty, 0, Velk::fmpReadOnly, Velk::fmfNone, Obrin::EmptyCharString);
        },
        "FileMapping::FileMapping", "Create(file, maxSize, prot, f, nm)"));
    Velk::FileMapping closed;
    EXPECT_TRUE(FailsCheck([&] { Velk::FileView v(closed, 0, 0, Velk::fvaReadOnly); },
                           "FileView::FileView", "Create(mapping, offset, size, acc)"));
}

TEST_F(FileMappingTest, ViewPastFourGigabytes)
{
    // A sparse file with a few bytes at 5 GiB: the view's offset needs both
    // of its halves.
    const unsigned long long fiveGiB = 5ULL << 30;
    // 5 GiB is 0x140000000, so the high half is 1 and the low half 0x40000000. If the high half
    // were lost, the view would land at 1 GiB and show zeros instead of "HIGH".
    Velk::File file(Name("sparse.bin"), Velk::faReadWrite, Velk::fsNone, Velk::fcCreateAlways, 0);
    ASSERT_TRUE(file.SetPointer(fiveGiB, Velk::fpBegin));
    // Writing past the end extends the file to 5 GiB + 4 bytes, and the gap reads as zeros, which
    // the low view checks.
    ASSERT_EQ(file.Write("HIGH", 4), 4u);
    Velk::FileMapping mapping(file, 0, Velk::fmpReadWrite, Velk::fmfNone, Obrin::EmptyCharString);
    {
        Velk::FileView low(mapping, 0, 4, Velk::fvaReadOnly);
        EXPECT_EQ(std::string(static_cast<const char*>(low.GetAddress()), 4), std::string(4, '\0'));
        Velk::FileView high(mapping, fiveGiB, 4, Velk::fvaReadWrite);
        ASSERT_NE(high.GetAddress(), nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(high.GetAddress()), 4), "HIGH");
        std::memcpy(high.GetAddress(), "high", 4);
        EXPECT_TRUE(high.Flush(4));
    }
    // Both views ended with their block and the mapping closes here, so "high" is read back
    // through the file's handle alone.
    mapping.Close();
    ASSERT_TRUE(file.SetPointer(fiveGiB, Velk::fpBegin));
    char back[4] = {};
    ASSERT_EQ(file.Read(back, 4), 4u);
    EXPECT_EQ(std::string(back, 4), "high");
    EXPECT_TRUE(file.Delete());
}

TEST_F(FileMappingTest, ClosedFileIsNotTakenForThePagingFile)
{
    // The closed file's handle is the value that names the paging file to
    // the system; a mapping of it would be memory that no file backs.
    Velk::File closed;
    Velk::FileMapping mapping;
    // The size 4096 matters: with that handle value and a size other than 0, the system would
    // grant a paging-file mapping. The refusal therefore has to come before the system is asked.
    EXPECT_FALSE(
        mapping.Create(closed, 4096, Velk::fmpReadWrite, Velk::fmfNone, Obrin::EmptyCharString));
    EXPECT_EQ(mapping.GetError(), static_cast<unsigned long>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(mapping.IsValid());
    // The requested protection is remembered even though the Create was refused.
    EXPECT_EQ(mapping.GetProtection(), Velk::fmpReadWrite);
    EXPECT_TRUE(FailsCheck(
        [&] {
            Velk::FileMapping m(closed, 4096, Velk::fmpReadWrite, Velk::fmfNone,
                                Obrin::EmptyCharString);
        },
        "FileMapping::FileMapping", "Create(file, maxSize, prot, f, nm)"));
    // A mapping that was open is closed by the refused Create.
    ASSERT_TRUE(mapping.Create(4096, Velk::fmpReadWrite, Velk::fmfNone, Obrin::EmptyCharString));
    EXPECT_FALSE(
        mapping.Create(closed, 0, Velk::fmpReadOnly, Velk::fmfNone, Obrin::EmptyCharString));
    EXPECT_FALSE(mapping.IsValid());
}

// SystemProtection is called without an object and touches no handle, so combinations can be
// tested without asking the system to accept them.
TEST(FileMappingTranslation, ProtectionAndFlagBitsJoin)
{
    EXPECT_EQ(Velk::FileMapping::SystemProtection(Velk::fmpReadOnly, 0),
              static_cast<unsigned long>(PAGE_READONLY));
    // Section bits may come from either argument: commit arrives with the protection here and
    // no-cache with the flags, while the last case has them the other way round.
    EXPECT_EQ(
        Velk::FileMapping::SystemProtection(Velk::fmpReadWrite | Velk::fmpCommit, Velk::fmfNoCache),
        static_cast<unsigned long>(PAGE_READWRITE | SEC_COMMIT | SEC_NOCACHE));
    EXPECT_EQ(Velk::FileMapping::SystemProtection(
                  Velk::fmpWriteCopy | Velk::fmpImage | Velk::fmpReserve, 0),
              static_cast<unsigned long>(PAGE_WRITECOPY | SEC_IMAGE | SEC_RESERVE));
    EXPECT_EQ(Velk::FileMapping::SystemProtection(
                  Velk::fmpNoCache, Velk::fmfCommit | Velk::fmfImage | Velk::fmfReserve),
              static_cast<unsigned long>(SEC_NOCACHE | SEC_COMMIT | SEC_IMAGE | SEC_RESERVE));
}

} // namespace
