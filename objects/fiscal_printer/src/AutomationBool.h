#pragma once
// Automation booleans: true only when they are -1; any other value, 1
// included, is false (ShortReport of the date reports is the exception and
// tests for nonzero itself). The object answers -1 or 0.

namespace Tavro {

constexpr bool IsAutomationTrue(short value) noexcept
{
    return value == -1;
}

constexpr short ToAutomationBool(bool value) noexcept
{
    return value ? -1 : 0;
}

} // namespace Tavro
