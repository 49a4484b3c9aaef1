// The session's enumerations (TavroError.h), plain C++ copies, held to the
// type library's at compile time: a code renumbered or added on one side
// only stops the build, so a client never reads an ErrorCode the library
// names otherwise.
// Nothing here is linked; it only has to compile.

#include "TavroError.h"
#include "VudadazaTlb.h"

namespace {

#define SAME(name) static_assert(static_cast<long>(Tavro::name) == static_cast<long>(::name), #name)

SAME(eTavroNoError);
SAME(eTavroUnexpected);
SAME(eTavroNotConnected);
SAME(eTavroPortAlreadyOpened);
SAME(eTavroPortOpenError);
SAME(eTavroProtocol);
SAME(eTavroBusy);
SAME(eTavroNoAnswer);
SAME(eTavroBadPointer);
SAME(eTavroStringTooLong);
SAME(eTavroBadParam);
SAME(eTavroConnected);
SAME(eTavroPrinterError);
SAME(eTavroOutOfPaper);
SAME(eTavroFiscMemFailure);
SAME(eTavroFiscMemFull);
SAME(eTavroCommandDenied);
SAME(eTavroWrongPass);
SAME(eTavroRecLineLimit);
SAME(eTavroOverflow);
SAME(eTavroMoneyUnderflow);
SAME(eTavroDateRollback);
SAME(eTavroPayMoneyRec);
SAME(eTavroSalesRec);
SAME(eTavroRecNotOpened);
SAME(eTavroZReport);
SAME(eTavroNoRecs);
SAME(eTavroNoCharge);
SAME(eTavroFiscMode);
SAME(eTavroClockFailure);
SAME(eTavroDisplayError);
SAME(eTavroSessionTooLong);
SAME(eTavroOperationDenied);
SAME(eTavroNotImpl);
SAME(eTavroRecOpened);
SAME(eTavroDiffArt);
SAME(eTavroBadVersion);
static_assert(Tavro::kTavroErrorCount == static_cast<long>(::eTavroBadVersion) + 1,
              "the type library has codes past the table");

SAME(ptTavroCardPay);
SAME(ptTavroCreditPay);
SAME(ptTavroCheqPay);
SAME(ptTavroCashPay);

SAME(dtTavroRelItemDisc);
SAME(dtTavroRelItemAdd);
SAME(dtTavroAbsItemDisc);
SAME(dtTavroAbsItemAdd);
SAME(dtTavroAbsRecDisc);
SAME(dtTavroAbsRecAdd);
SAME(dtTavroRelRecDisc);
SAME(dtTavroRelRecAdd);

// The tax types and status bits the session reports.
SAME(ttTavroNDS);
SAME(ttTavroTurnover);
SAME(sfTavroNotReady);
SAME(sfTavroOutOfPaper);
SAME(sfTavroFiscMemError);
SAME(sfTavroClockError);
SAME(sfTavroDisplayError);
SAME(sfTavroSessionToLong);
SAME(sfTavroLowPower);
SAME(sfTavroOperationDenied);

#undef SAME

} // namespace
