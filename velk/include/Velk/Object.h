#pragma once
// Root of every wrapper: a virtual destructor and the last-error access.
#include <Velk/Export.h>
#include <Velk/SysErrorInfo.h>

namespace Velk {

class VELK_API Object : public SysErrorInfo {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object();
};

} // namespace Velk
