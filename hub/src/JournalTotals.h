#pragma once
// What a receipt comes to, as the journal keeps it: the sums by tax group
// and by payment type of the document as sent, in the register's smallest
// units, computed as the register computes a line (price times quantity,
// thousandths rounded half away from zero).

#include "HubJson.h"
#include "ReceiptDocument.h"

namespace TavroHub {

// {"total": N, "tax_groups": {"0": N, ...}, "payments": {"3": N, ...}};
// payment types are the object's numbers, a payment of 0 paying the rest.
json ReceiptTotals(const ReceiptDocument& receipt);

} // namespace TavroHub
