#pragma once
// Obrin's streams over a file: each Read or Write is one system call, with
// no buffering. The stream's state is the flag word of Obrin::Stream:
// empty (the position is at the end of the file), dirty, error.
#include <Velk/Export.h>
#include <Velk/File.h>
#include <Velk/FileFlags.h>
#include <Velk/Object.h>
#include <Obrin/AnsiString.h>
#include <Obrin/Stream.h>

namespace Velk {

class VELK_API FileStream : public Object, public virtual Obrin::Stream {
public:
    FileStream();
    // A failure shows in the error flag.
    FileStream(const Obrin::AnsiString& fileName, FileAccess access, FileShare share,
               FileCreation creation, unsigned long flags);
    // A second, independent handle on the file, opened with the arguments
    // that `file` remembers; while `file` is open, a truncating creation
    // value opens the existing file instead, so its content is kept.
    explicit FileStream(File& file);
    virtual ~FileStream();

    virtual bool Reset();
    virtual bool Flush();
    // Methods: from the start, from the end, forward, backward.
    virtual bool SetPointer(unsigned long long distance, Obrin::SetPointerMethod method);
    virtual unsigned long long GetPointer() const;

    bool Open(const Obrin::AnsiString& fileName, FileAccess access, FileShare share,
              FileCreation creation, unsigned long flags);
    bool Close();
    bool IsOpened() const { return file.IsValid(); }
    unsigned long long GetFileSize() const;
    bool SetEndOfFile();

    const File& GetFile() const { return file; }

protected:
    void UpdateEmptyFlag();

    File file;

private:
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
};

class VELK_API InputFileStream : public virtual FileStream, public virtual Obrin::InputStream {
public:
    InputFileStream();
    InputFileStream(const Obrin::AnsiString& fileName, FileAccess access, FileShare share,
                    FileCreation creation, unsigned long flags);
    explicit InputFileStream(File& file);
    virtual ~InputFileStream();

    virtual unsigned int Read(void* data, unsigned int size);
};

class VELK_API OutputFileStream : public virtual FileStream, public virtual Obrin::OutputStream {
public:
    OutputFileStream();
    OutputFileStream(const Obrin::AnsiString& fileName, FileAccess access, FileShare share,
                     FileCreation creation, unsigned long flags);
    explicit OutputFileStream(File& file);
    virtual ~OutputFileStream();

    virtual unsigned int Write(const void* data, unsigned int size);
};

// InputOutputStream holds its own InputStream and OutputStream besides the
// shared ones of InputFileStream and OutputFileStream; only Stream is one
// object for all. The compiler's note about those inaccessible bases is
// the expected shape, not a fault.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winaccessible-base"
class VELK_API InputOutputFileStream : public InputFileStream,
                                       public OutputFileStream,
                                       public Obrin::InputOutputStream {
public:
    InputOutputFileStream();
    // Unlike the other streams, raises when the file cannot be opened.
    InputOutputFileStream(const Obrin::AnsiString& fileName, FileAccess access, FileShare share,
                          FileCreation creation, unsigned long flags);
    explicit InputOutputFileStream(File& file);
    virtual ~InputOutputFileStream();

    virtual unsigned int Read(void* data, unsigned int size);
    virtual unsigned int Write(const void* data, unsigned int size);

    // This class has two InputStream parts (the shared one of
    // InputFileStream and the one inside InputOutputStream), which makes
    // a plain `stream >> value` ambiguous; these route every value
    // operator, members and free ones, through InputOutputStream.
    template <class T>
    InputOutputFileStream& operator>>(T& value)
    {
        static_cast<Obrin::InputOutputStream&>(*this) >> value;
        return *this;
    }
    template <class T>
    InputOutputFileStream& operator<<(const T& value)
    {
        static_cast<Obrin::InputOutputStream&>(*this) << value;
        return *this;
    }
};

#pragma GCC diagnostic pop

} // namespace Velk
