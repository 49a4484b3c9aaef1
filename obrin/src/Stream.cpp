/*
 * Sets and clears bits of a stream's flags and defines the stream classes' destructors out of
 * line.
 */
#include <Obrin/Stream.h>

namespace Obrin {

Stream::~Stream() {}

void Stream::SetFlag(unsigned long mask)
{
    flags |= mask;
}

void Stream::ResetFlag(unsigned long mask)
{
    flags &= ~mask;
}

InputStream::~InputStream() {}

OutputStream::~OutputStream() {}

InputOutputStream::~InputOutputStream() {}

} // namespace Obrin
