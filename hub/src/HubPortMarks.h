#pragma once
// The marks that let the technician's tool say why a register's port it
// cannot open is in use: the register hub holds it. They go with the
// hub's process, so a hub that crashed leaves none behind. The platform's
// form is its own (HubPortMarksWin32.cpp: a named mutex per COM port;
// HubPortMarksPosix.cpp: the driver's mark on the line, TavroPosixHubMarker.h).

#include <memory>
#include <string>
#include <vector>

#include "HubConfig.h"

namespace TavroHub {

class HubPortMarks {
public:
    virtual ~HubPortMarks() = default;
};

// Marks the port of every register; what could not be marked is said in
// `notices` (the hub serves all the same: the mark only explains).
std::unique_ptr<HubPortMarks> MarkRegisterPorts(const HubConfig& config,
                                                std::vector<std::string>& notices);

} // namespace TavroHub
