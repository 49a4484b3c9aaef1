#include "HubRegisterPort.h"

#include "TavroPosixPort.h"

namespace TavroHub {

namespace {

// A register named by its line opens that line whatever port number the
// session asks for (it asks for 0: the register has none).
class NamedLinePort final : public ITavroPort {
public:
    explicit NamedLinePort(std::string text) : text(std::move(text)) {}

    std::unique_ptr<ITavroLine> Open(std::uint8_t, std::uint32_t baudRate,
                                     TavroOpenFailure& reason) override
    {
        failure.clear();
        reason = TavroOpenFailure::NotOpened;
        TavroLineName name;
        std::string why;
        if (!ParseTavroLineName(text, name, why)) {
            failure = why;
            return nullptr;
        }
        std::unique_ptr<ITavroLine> line = OpenTavroLine(name, baudRate, reason, why);
        if (!line) failure = why;
        return line;
    }

    std::string OpenFailureText() const override { return failure; }

private:
    std::string text;
    std::string failure;
};

} // namespace

std::unique_ptr<ITavroPort> MakeRegisterPort(const RegisterSettings& settings)
{
    if (settings.line.empty()) return CreateTavroLinePort();
    return std::make_unique<NamedLinePort>(settings.line);
}

} // namespace TavroHub
