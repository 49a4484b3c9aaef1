#pragma once
#include <Velk/Export.h>
#include <Velk/SystemObject.h>
#include <Obrin/AnsiString.h>

namespace Velk {

// A kernel semaphore, named or unnamed. A failed create or open leaves the
// handle invalid.
class VELK_API Semaphore : public SystemObject {
public:
    Semaphore(unsigned long initialCount, unsigned long maximumCount,
              const Obrin::AnsiString& name);
    explicit Semaphore(const Obrin::AnsiString& name);
    virtual ~Semaphore();

    bool Release(unsigned long count, unsigned long* previous);

private:
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
};

} // namespace Velk
