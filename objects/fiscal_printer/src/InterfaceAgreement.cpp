// The session's enumerations are plain C++ copies of the type library's:
// they must number everything alike, or a client would read one code and
// see another meaning.
#include "TavroError.h"
#include "VudadazaTlb.h"

#define TAVRO_SAME(name)                                                                           \
    static_assert(static_cast<long>(Tavro::name) == static_cast<long>(::name), #name)

TAVRO_SAME(ttTavroNDS);
TAVRO_SAME(ttTavroTurnover);
TAVRO_SAME(sfTavroNotReady);
TAVRO_SAME(sfTavroOutOfPaper);
TAVRO_SAME(sfTavroFiscMemError);
TAVRO_SAME(sfTavroClockError);
TAVRO_SAME(sfTavroDisplayError);
TAVRO_SAME(sfTavroSessionToLong);
TAVRO_SAME(sfTavroLowPower);
TAVRO_SAME(sfTavroOperationDenied);
TAVRO_SAME(ptTavroCardPay);
TAVRO_SAME(ptTavroCreditPay);
TAVRO_SAME(ptTavroCheqPay);
TAVRO_SAME(ptTavroCashPay);
TAVRO_SAME(dtTavroRelItemDisc);
TAVRO_SAME(dtTavroRelRecAdd);

#undef TAVRO_SAME
