#include "append_file.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavro_sim {

std::FILE* OpenAppend(const std::string& utf8Path)
{
#ifdef _WIN32
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.c_str(), -1, nullptr, 0);
    if (n <= 0) return nullptr;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.c_str(), -1, &wide[0], n);
    // Binary: the same bytes as on Linux, one LF a line.
    return _wfopen(wide.c_str(), L"ab");
#else
    return std::fopen(utf8Path.c_str(), "a");
#endif
}

} // namespace tavro_sim
