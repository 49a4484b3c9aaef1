/*
 * Wraps a system mutex, made with Create or reached by name with Open, and lets its owner release
 * it.
 */
#pragma once
#include <Velk/Export.h>
#include <Velk/SystemObject.h>
#include <Obrin/AnsiString.h>

namespace Velk {

// A kernel mutex, named or unnamed.
class VELK_API Mutex : public SystemObject {
public:
    Mutex();
    Mutex(bool initialOwner, const Obrin::AnsiString& name);
    explicit Mutex(const Obrin::AnsiString& name);
    virtual ~Mutex();

    bool Create(bool initialOwner, const Obrin::AnsiString& name);
    bool Open(const Obrin::AnsiString& name);
    // The system accepts this from the owning thread only, once for each acquisition.
    bool Release();

private:
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
};

} // namespace Velk
