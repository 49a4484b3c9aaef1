/*
 * Refuses whatever text it is given and quotes it in `why`, so `text` is never parsed here.
 */
#include "HubConfig.h"

namespace TavroHub {

bool CheckRegisterLine(const std::string& text, std::string& why)
{
    why = "must be 1..255 or COMn ('" + text +
          "' is no port here; map a network address to a port number with tavro-cli port map)";
    return false;
}

} // namespace TavroHub
