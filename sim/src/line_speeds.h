// The line speeds the register offers.
#pragma once

#include <cstdint>

namespace tavro_sim {

bool IsSupportedSpeed(std::uint32_t baud);

} // namespace tavro_sim
