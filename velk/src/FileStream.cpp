/*
 * Puts the stream interface on top of a File. FileStream opens, positions and flushes the file and
 * keeps the stream's state flags, and the input and output classes add Read and Write on that same
 * file. The combined class forwards to both, so reading and writing share one file position. After
 * a move, a read or a write the end-of-data flag is worked out again from position and size.
 */
#include <Velk/FileStream.h>

#include "Check.h"

namespace Velk {

namespace {

// Translates the stream's positioning constants to those of File. An unknown value goes to
// FailThrow instead of being taken for some direction.
SetFilePointerMethod FileMethodOf(Obrin::SetPointerMethod method)
{
    switch (method) {
        case Obrin::spmBegin: return fpBegin;
        case Obrin::spmEnd: return fpEnd;
        case Obrin::spmForward: return fpForward;
        case Obrin::spmBackward: return fpBackward;
        default: FailThrow("FileStream::SetPointer", "method");
    }
}

// The creation value for a second handle on `file`. While `file` is open
// the file exists, and opening it again with a truncating value would
// throw away what is in it, the data this stream is meant to reach; such a
// value opens the existing file instead. A closed file keeps its value.
FileCreation SecondHandleCreation(const File& file)
{
    FileCreation creation = file.GetCreation();
    // An open file made with fcCreateAlways is therefore reopened with fcOpenExisting, while
    // fcOpenAlways passes through, since it does not truncate.
    if (file.IsValid() && (creation == fcCreateAlways || creation == fcTruncateExisting))
        return fcOpenExisting;
    return creation;
}

} // namespace

// ------------------------------------------------------------- FileStream

FileStream::FileStream() : Stream(0) {}

FileStream::FileStream(const Obrin::AnsiString& fileName, FileAccess access, FileShare share,
                       FileCreation creation, unsigned long flags)
    : Stream(0)
{
    // The result is not checked here: a failed open does not throw by itself but leaves sfError
    // set, so callers must test the stream's state.
    Open(fileName, access, share, creation, flags);
}

// Opens a second handle by name with the settings of the other file, so the two have separate file
// positions. The share mode has to permit both handles at once.
FileStream::FileStream(File& other) : Stream(0)
{
    // Copies, since `other` could in principle be this stream's own file.
    Obrin::AnsiString name = other.GetFileName();
    Open(name, other.GetAccess(), other.GetShare(), SecondHandleCreation(other),
         other.GetFileFlags());
}

FileStream::~FileStream()
{
    Close();
}

bool FileStream::Open(const Obrin::AnsiString& fileName, FileAccess access, FileShare share,
                      FileCreation creation, unsigned long flags)
{
    // The file open until now is given up before the new one is tried, so a failed Open() does not
    // bring it back.
    Close();
    if (!file.Create(fileName, access, share, creation, flags)) SetFlag(sfError);
    return Succeeded();
}

bool FileStream::Close()
{
    if (file.IsValid()) {
        SysErrorInfo::ClearError();
        // Close() also runs from the destructor, where an escaping exception would end the
        // program; a failure to close is therefore swallowed and the result is true regardless.
        try {
            file.Close();
        } catch (...) {}
    }
    return true;
}

bool FileStream::Reset()
{
    SysErrorInfo::ClearError();
    return SetPointer(0, Obrin::spmBegin);
}

bool FileStream::Flush()
{
    // A stream already in error is not flushed. Otherwise success clears sfDirty, while failure
    // sets sfError and leaves sfDirty as it was.
    if (Failed()) return false;
    if (file.FlushBuffers())
        ResetFlag(sfDirty);
    else
        SetFlag(sfError);
    return Succeeded();
}

// The distance is unsigned, so the direction comes from the method alone: going back 10 bytes is
// 10 with spmBackward. A refused move returns false without setting sfError and leaves sfEmpty as
// it was.
bool FileStream::SetPointer(unsigned long long distance, Obrin::SetPointerMethod method)
{
    if (!file.SetPointer(distance, FileMethodOf(method))) return false;
    UpdateEmptyFlag();
    return true;
}

unsigned long long FileStream::GetPointer() const
{
    return file.GetPointer();
}

unsigned long long FileStream::GetFileSize() const
{
    return file.GetSize();
}

bool FileStream::SetEndOfFile()
{
    return file.SetEndOfFile();
}

// sfEmpty means that the position has reached the end, not that a read fell short: reading exactly
// 10 bytes of a 10-byte file already sets it. Moving back to the start clears it again.
void FileStream::UpdateEmptyFlag()
{
    if (GetPointer() == file.GetSize())
        SetFlag(sfEmpty);
    else
        ResetFlag(sfEmpty);
}

// -------------------------------------------------------- InputFileStream

InputFileStream::InputFileStream() : Stream(0), FileStream(), InputStream(0) {}

InputFileStream::InputFileStream(const Obrin::AnsiString& fileName, FileAccess access,
                                 FileShare share, FileCreation creation, unsigned long flags)
    : Stream(0), FileStream(fileName, access, share, creation, flags), InputStream(0)
{}

// Stream is a virtual base, so the most derived class initialises it and the Stream(0) in
// FileStream's own constructors is ignored here.
InputFileStream::InputFileStream(File& other) : Stream(0), FileStream(other), InputStream(0) {}

InputFileStream::~InputFileStream() {}

unsigned int InputFileStream::Read(void* data, unsigned int size)
{
    // The state is tested before the argument: a failed stream returns 0 even for a null buffer.
    // On a good stream the null buffer goes to Check, even when the size is 0.
    if (Failed()) return 0;
    Check(data != 0, "InputFileStream::Read", "data");
    unsigned int readen = file.Read(data, size);
    UpdateEmptyFlag();
    // The count may be smaller than the requested size near the end of the file, so callers must
    // use it and not the size.
    return readen;
}

// ------------------------------------------------------- OutputFileStream

OutputFileStream::OutputFileStream() : Stream(0), FileStream(), OutputStream(0) {}

OutputFileStream::OutputFileStream(const Obrin::AnsiString& fileName, FileAccess access,
                                   FileShare share, FileCreation creation, unsigned long flags)
    : Stream(0), FileStream(fileName, access, share, creation, flags), OutputStream(0)
{}

OutputFileStream::OutputFileStream(File& other) : Stream(0), FileStream(other), OutputStream(0) {}

OutputFileStream::~OutputFileStream() {}

unsigned int OutputFileStream::Write(const void* data, unsigned int size)
{
    // Same order of tests as in InputFileStream::Read.
    if (Failed()) return 0;
    Check(data != 0, "OutputFileStream::Write", "data");
    unsigned int written = file.Write(data, size);
    UpdateEmptyFlag();
    return written;
}

// -------------------------------------------------- InputOutputFileStream

InputOutputFileStream::InputOutputFileStream()
    : Stream(0), FileStream(), InputFileStream(), OutputFileStream(), InputOutputStream(0)
{}

InputOutputFileStream::InputOutputFileStream(const Obrin::AnsiString& fileName, FileAccess access,
                                             FileShare share, FileCreation creation,
                                             unsigned long flags)
    : Stream(0), FileStream(), InputFileStream(), OutputFileStream(), InputOutputStream(0)
{
    // Unlike the one-way streams, this constructor hands the result of Open() to Check instead of
    // leaving it to the error flag.
    Check(Open(fileName, access, share, creation, flags),
          "InputOutputFileStream::InputOutputFileStream",
          "Open(fileName, access, share, creation, flags)");
}

InputOutputFileStream::InputOutputFileStream(File& other)
    : Stream(0), FileStream(other), InputFileStream(), OutputFileStream(), InputOutputStream(0)
{}

InputOutputFileStream::~InputOutputFileStream() {}

unsigned int InputOutputFileStream::Read(void* data, unsigned int size)
{
    return InputFileStream::Read(data, size);
}

unsigned int InputOutputFileStream::Write(const void* data, unsigned int size)
{
    return OutputFileStream::Write(data, size);
}

} // namespace Velk
