// The exchange log's parts on disk, by the rules both platforms share: one
// file a day (VUDAdaza-YYYYMMDD.log), the next part (.2.log, ...) once one
// has reached the size limit, the start line that says who writes what
// follows, the file locked between processes from the size check to the end
// of the write, and a pause after a folder that cannot be written. The
// platform gives the few file operations (ITavroLogDisk).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "TavroLogFile.h"

class ITavroLogDisk {
public:
    virtual ~ITavroLogDisk() = default;

    // Today by the local clock, "yyyymmdd": a new day starts a new file.
    virtual std::string Today() = 0;
    // A steady clock, for the pause after a failed open.
    virtual std::uint64_t Milliseconds() = 0;
    // Opens `path` for appending, creating it when missing; false on failure
    // (the folder may be missing: the caller creates it and tries again).
    virtual bool Open(const std::string& path) = 0;
    virtual void CreateFolders(const std::string& folder) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // The open file locked against other processes, waiting a bounded time
    // for one that holds it; false when it could not be had.
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
    virtual bool Size(std::uint64_t& bytes) = 0;
    // The whole block at the end of the file, in one write.
    virtual bool Write(const std::string& bytes) = 0;
    // The platform's folder separator and line end.
    virtual char Separator() const = 0;
    virtual const char* LineEnd() const = 0;
};

class TavroLogParts {
public:
    explicit TavroLogParts(ITavroLogDisk& disk) : disk_(disk) {}

    // ITavroLogFile::Append: never throws for want of the file, and a line
    // that cannot be written is lost.
    void Append(const std::string& folder, std::uint32_t maxBytes, const std::string& line,
                const ITavroLogFile::StartLine& startLine);

private:
    enum class Fit { Yes, Full, Broken };
    Fit Fits(std::uint32_t maxBytes, std::size_t bytes);
    std::string Path() const;
    bool OpenPart();

    ITavroLogDisk& disk_;
    std::mutex mutex_;
    std::string announced_; // the part this process has written its start line to
    std::string folder_;
    std::string day_;
    unsigned part_ = 1;
    bool failed_ = false;
    std::uint64_t failedAt_ = 0;
};
