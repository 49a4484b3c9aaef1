/*
 * Keeps one open descriptor per marked register line; a register that cannot be marked becomes a
 * notice and the loop goes on to the next.
 */
#include "HubPortMarks.h"

#include "TavroPosixHubMarker.h"
#include "UniquePosix.h"

namespace TavroHub {

namespace {

class PosixMarks final : public HubPortMarks {
public:
    std::vector<UniqueFd> marks;
};

} // namespace

std::unique_ptr<HubPortMarks> MarkRegisterPorts(const HubConfig& config,
                                                std::vector<std::string>& notices)
{
    auto marks = std::make_unique<PosixMarks>();
    for (const auto& item : config.registers) {
        const RegisterSettings& settings = item.second;
        TavroLineName line;
        std::string why;
        // The line name takes precedence; the port number is turned into a line only when that
        // name is empty.
        const bool named =
            settings.line.empty()
                ? TavroLineOfPort(static_cast<std::uint8_t>(settings.port), line, why)
                : ParseTavroLineName(settings.line, line, why);
        // Stays empty when no line could be named, so both failures meet in the one check below
        // and `why` is the reason of the step that failed.
        UniqueFd mark;
        if (named) mark = MarkTavroHubLine(line, why);
        if (!mark) {
            notices.push_back("register " + item.first + ": no mark on its port (" + why +
                              "): tavro-cli will not say the hub holds it");
            continue;
        }
        marks->marks.push_back(std::move(mark));
    }
    return marks;
}

} // namespace TavroHub
