// A child program for the process tests:
//   velk_child CODE            exits at once with CODE
//   velk_child CODE EVENTNAME  waits until the named event is set, then
//                              exits with CODE (so the parent can look at a
//                              running process without racing its end)
#include <windows.h>
#include <cstdlib>

int main(int argc, char** argv)
{
    int code = argc > 1 ? std::atoi(argv[1]) : 0;
    if (argc > 2) {
        HANDLE e = ::OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
        if (!e) return 250;
        // Bounded, so a broken parent cannot leave the child behind.
        if (::WaitForSingleObject(e, 60000) != WAIT_OBJECT_0) return 251;
        ::CloseHandle(e);
    }
    return code;
}
