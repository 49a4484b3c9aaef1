#include "NatsError.h"

namespace TavroFleet {

std::string NatsError(const char* what, natsStatus status, jsErrCode code)
{
    std::string text = std::string(what) + ": " + natsStatus_GetText(status);
    // The client's last error carries the server's own words when there
    // are any ("stream name already in use ...").
    natsStatus last = NATS_OK;
    const char* detail = nats_GetLastError(&last);
    if (detail && *detail && last == status) {
        // The client puts where in its sources it failed first: not ours
        // to show.
        std::string words = detail;
        if (words.front() == '(') {
            const auto end = words.find("): ");
            if (end != std::string::npos) words = words.substr(end + 3);
        }
        if (words != natsStatus_GetText(status)) text += " (" + words + ")";
    }
    if (code != 0) text += " [JetStream error " + std::to_string(static_cast<int>(code)) + "]";
    return text;
}

} // namespace TavroFleet
