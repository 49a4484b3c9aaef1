#pragma once
// How one automation call of the fiscal printer object ends: the session's
// result as an HRESULT.

#include "FiscalPrinterImpl.h"

inline HRESULT HResultOf(const Tavro::SessionResult& result) noexcept
{
    switch (result.outcome) {
        case Tavro::SessionOutcome::done: return S_OK;
        case Tavro::SessionOutcome::failed: return S_FALSE;
        case Tavro::SessionOutcome::invalidArgument: return E_INVALIDARG;
        case Tavro::SessionOutcome::unexpected: return E_UNEXPECTED;
    }
    return E_UNEXPECTED;
}

template <class Body>
HRESULT TFiscalPrinterImpl::Call(Body&& body) noexcept
{
    try {
        return HResultOf(body());
    } catch (...) {
        return HResultOf(session.RecordUnexpected());
    }
}
