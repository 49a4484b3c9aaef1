/*
 * Accepts a line speed only when it equals one of the nine listed rates, 1200 to 230400 baud.
 */
#include "line_speeds.h"

namespace tavro_sim {

bool IsSupportedSpeed(std::uint32_t baud)
{
    static const std::uint32_t kSpeeds[] = {1200,  2400,  4800,   9600,  19200,
                                            38400, 57600, 115200, 230400};
    for (std::uint32_t s : kSpeeds)
        if (s == baud) return true;
    return false;
}

} // namespace tavro_sim
