// A module for the module and version-resource tests: one export, a string
// table and a version resource.
#include <windows.h>

extern "C" __declspec(dllexport) int VelkTestAnswer()
{
    return 42;
}
