#pragma once
// The owners of POSIX resources (UniqueAny.h): a file descriptor. Closing
// keeps errno, as WIL keeps the last-error code: an error path that closes
// the descriptor must not overwrite the reason its caller is about to read.

#include <unistd.h>

#include <cerrno>

#include "UniqueAny.h"

struct FdTraits {
    using Type = int;
    static constexpr Type Empty() noexcept { return -1; }
    static constexpr bool IsValid(Type fd) noexcept { return fd >= 0; }
    static void Free(Type fd) noexcept
    {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
};

using UniqueFd = UniqueAny<FdTraits>;
