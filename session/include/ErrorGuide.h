#pragma once
// The technician's guide to every TavroError code: its name in the
// interface, what it means and what to do. One table in code order: the
// hub's console shows it beside a failure, and docs/errors.md and the
// guide's table in docs/recovery.md are written from it (tests/docs), so
// neither page nor the console can drift from the codes. Plain text in
// English, UTF-8, no markup.

#include "TavroError.h"

namespace Tavro {

struct TavroErrorGuide {
    long code;
    const char* name;    // "eTavroOutOfPaper"
    const char* meaning; // what the code says happened
    const char* advice;  // what the technician does about it
};

// The rows of codes 0 to kTavroErrorCount - 1, indexed by code.
const TavroErrorGuide* ErrorGuideBegin() noexcept;
const TavroErrorGuide* ErrorGuideEnd() noexcept;

} // namespace Tavro
