/*
 * Marks each register's COM port with a named mutex; the returned object keeps the handles, so the
 * marks last until it is destroyed or the process ends.
 */
#include "HubPortMarks.h"

#include <windows.h>

#include "TavroHubMarker.h"
#include "UniqueWin32.h"

namespace TavroHub {

namespace {

class Win32Marks final : public HubPortMarks {
public:
    std::vector<UniqueHandle> marks;
};

} // namespace

std::unique_ptr<HubPortMarks> MarkRegisterPorts(const HubConfig& config,
                                                std::vector<std::string>& notices)
{
    auto marks = std::make_unique<Win32Marks>();
    for (const auto& item : config.registers) {
        const auto port = static_cast<std::uint8_t>(item.second.port);
        // FALSE leaves the mutex unowned, since its existence alone is the mark; a name that
        // already exists still yields a handle.
        UniqueHandle mark(CreateMutexA(nullptr, FALSE, TavroHubMarkerName(port).c_str()));
        if (!mark)
            notices.push_back("cannot mark COM" + std::to_string(port) +
                              " as the hub's: tavro-cli will not say who holds it");
        marks->marks.push_back(std::move(mark));
    }
    return marks;
}

} // namespace TavroHub
