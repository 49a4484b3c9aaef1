/*
 * Holds the constant table that explains each error code and hands it out as a begin/end pointer
 * range. A row takes its code and its printed name from the same enumerator, and two compile-time
 * checks tie the row's position to that code. A reader can therefore walk the range or use a code
 * directly as an index. Nothing is built or changed at run time, so there is no setup call to make
 * first and the two accessors can be called in either order.
 */
#include "ErrorGuide.h"

namespace Tavro {
namespace {

// Fills the four fields of a row from three arguments: `name` is used once as a value and once,
// through #, as its own spelling. GUIDE(eTavroBusy, ...) thus gives code 6 and the text
// "eTavroBusy", and renaming an enumerator changes the displayed name along with it. The longer
// texts are adjacent literals that the compiler joins without a separator, so each piece but the
// last must end with its own space. Commas inside the quotes do not split the macro's arguments.
#define GUIDE(name, meaning, advice)                                                               \
    {                                                                                              \
        name, #name, meaning, advice                                                               \
    }

// In the order of the codes, each row written with its enumerator so that a
// renumbering cannot leave a wrong name or text behind (the table is checked
// in order at compile time below).
constexpr TavroErrorGuide kGuide[] = {
    GUIDE(eTavroNoError, "The register did what was asked.", "Nothing."),
    GUIDE(eTavroUnexpected,
          "Something failed that has no code of its own: an error byte the driver does not know, "
          "or a failure inside the driver.",
          "Switch the exchange log on, repeat the operation once and send the log to support."),
    GUIDE(eTavroNotConnected,
          "No port is open to the register: it was never opened, or it was closed after a fault.",
          "Open the port again (in the console: read the status); check the port number in the "
          "configuration."),
    GUIDE(eTavroPortAlreadyOpened,
          "Another program holds the port: a second POS application, a terminal program or another "
          "driver.",
          "Close the other program, or give this register another port."),
    GUIDE(eTavroPortOpenError,
          "The system could not open the port or refused its settings: no such port, a removed USB "
          "adapter, or a mapped port whose address does not answer.",
          "Check that the port exists (Device Manager), that the adapter is plugged in, and the "
          "port mapping's HOST:PORT."),
    GUIDE(eTavroProtocol,
          "An answer came but was damaged, cut short, for another request, or the register refused "
          "the frame.",
          "Check the cable and the line speed; inside a receipt follow the safe sequence of this "
          "guide before selling again."),
    GUIDE(eTavroBusy, "The register says it is busy (printing a long report, for instance).",
          "Wait until it has finished and try again; inside a receipt follow the safe sequence of "
          "this guide."),
    GUIDE(eTavroNoAnswer,
          "Not a byte came back within 3 s: the register is off, on another port or speed, or the "
          "cable is out.",
          "Check power, cable, port and speed (use find); inside a receipt follow the safe "
          "sequence of this guide."),
    GUIDE(eTavroBadPointer, "An output buffer was passed that is still in use.",
          "A fault of the calling program: report it to its developer."),
    GUIDE(eTavroStringTooLong,
          "A text is longer than the register takes for this line (item name, comment, header, "
          "cashier).",
          "Shorten the text; the limits are in the reference of each member."),
    GUIDE(eTavroBadParam,
          "An argument is outside the range the command takes (a sum, a tax group, a date, a "
          "number).",
          "Correct the value; the ranges are in the reference of each member."),
    GUIDE(eTavroConnected, "The port is already open, or closing it failed.",
          "Close the connection first, or use the one that is open."),
    GUIDE(eTavroPrinterError,
          "The register reports a fault of its own: the printer is not ready or the power is low.",
          "Check the printer's cover and power; switch the register off and on."),
    GUIDE(eTavroOutOfPaper, "The register is out of paper.",
          "Put in a new paper roll and close the cover, then repeat the operation; a receipt that "
          "was open is cancelled by the safe sequence of this guide."),
    GUIDE(eTavroFiscMemFailure, "The register's fiscal memory has failed.",
          "Stop selling on this register and call the service centre."),
    GUIDE(
        eTavroFiscMemFull, "The fiscal memory is full or reports an error.",
        "Stop selling on this register and call the service centre to replace the fiscal memory."),
    GUIDE(eTavroCommandDenied,
          "The register cannot do this in its present mode (a cashier not registered, non-fiscal "
          "printing on, a receipt in a state that does not take this line).",
          "Finish or cancel what the register is doing and try again; check the cashier."),
    GUIDE(eTavroWrongPass, "The password (cashier, programming or report) is wrong.",
          "Enter the register's password as set by the service centre."),
    GUIDE(eTavroRecLineLimit, "A receipt holds at most 100 lines.",
          "Close this receipt and put the rest in a second one."),
    GUIDE(eTavroOverflow, "A total would overflow the register's counters.",
          "Make a Z report; if it keeps happening call the service centre."),
    GUIDE(eTavroMoneyUnderflow, "The drawer holds less cash than the cash-out or cash refund asks.",
          "Check the cash sum and take out at most that much."),
    GUIDE(eTavroDateRollback, "The register's date is before the date of its last Z report.",
          "Set the register's clock to the right date and time."),
    GUIDE(eTavroPayMoneyRec,
          "A refund receipt is open, so a sales line or another operation is refused.",
          "Finish or cancel the refund receipt first."),
    GUIDE(eTavroSalesRec, "A sales receipt is open, so this operation is refused.",
          "Finish or cancel the sales receipt first."),
    GUIDE(eTavroRecNotOpened,
          "No receipt is open, so a payment, a discount or a cancel has nothing to act on.",
          "Begin a receipt first; after a fault read the last receipt number to see whether it was "
          "closed."),
    GUIDE(eTavroZReport, "The day has sales: this change (tax table, date) needs a Z report first.",
          "Make a Z report, then repeat the change."),
    GUIDE(eTavroNoRecs, "There is no receipt to copy.", "Print a receipt first."),
    GUIDE(eTavroNoCharge, "Change is given only for cash in a sales receipt.",
          "Pay exactly with this kind of payment, or pay the rest in cash."),
    GUIDE(eTavroFiscMode, "This is allowed only before the register is fiscalised.",
          "Nothing to do on a fiscalised register; it is a job for the service centre."),
    GUIDE(eTavroClockFailure, "The register's clock has failed or its date is not valid.",
          "Set the clock (in the console: from the till's clock); if it keeps failing call the "
          "service centre."),
    GUIDE(eTavroDisplayError, "The customer display reports a fault.",
          "Check the display's cable; the receipt itself is not affected."),
    GUIDE(eTavroSessionTooLong,
          "The day has lasted more than 24 hours: the register takes no more sales.",
          "Make a Z report to close the day, then sell again."),
    GUIDE(eTavroOperationDenied, "The register has no such function or forbids it in this mode.",
          "Check the register's mode and firmware; finish any open receipt."),
    GUIDE(eTavroNotImpl, "This driver does not implement the function.",
          "Use another way to the same end, or ask for a newer driver."),
    GUIDE(eTavroRecOpened, "A receipt is open, so this operation is refused.",
          "Close or cancel the receipt first."),
    GUIDE(eTavroDiffArt, "The article number is already stored with another name or tax group.",
          "Use the stored name and tax group, or another article number."),
    GUIDE(
        eTavroBadVersion,
        "The register's firmware does not support this operation (its protocol level is too low).",
        "Use an operation the firmware has, or have the firmware updated."),
};

#undef GUIDE

// Compares each row's code with its index, at compile time, which is why kGuide has to be
// constexpr. If the rows of eTavroBusy (6) and eTavroNoAnswer (7) were swapped, index 6 would hold
// code 7 and the result would be false. A repeated code fails the same way, since one of its two
// rows must sit at the wrong index.
constexpr bool InCodeOrder()
{
    // The bound is the declared number of codes, not the length of the array, so rows beyond it
    // would go unseen here; the size check below covers that case.
    for (long code = 0; code < kTavroErrorCount; ++code)
        if (kGuide[code].code != code) return false;
    return true;
}
// The array takes its length from its rows, so a forgotten or surplus row shows up here as a count
// other than 37. A new code needs three changes together: the enumerator, a higher
// kTavroErrorCount and a row at the end of the table. Raising the constant without adding the row
// stops the build at this line.
static_assert(sizeof kGuide / sizeof kGuide[0] == kTavroErrorCount, "a code without its guide");
// With the size already fixed, this leaves one possible arrangement: codes 0 to 36, each present
// once and at its own index.
static_assert(InCodeOrder(), "the guide is out of code order");

} // namespace

// Points at the row of code 0, so the row of code 13 (out of paper) is ErrorGuideBegin()[13]. No
// range check is made here: a caller indexing with a code from elsewhere must first make sure that
// it lies within 0 to 36. The table has static storage, so the pointer and the texts it leads to
// stay valid for the whole run and must not be freed.
const TavroErrorGuide* ErrorGuideBegin() noexcept
{
    return kGuide;
}

// Points one past the row of code 36, as a loop or a standard algorithm expects, and must not be
// dereferenced. The distance from ErrorGuideBegin() is 37 rows.
const TavroErrorGuide* ErrorGuideEnd() noexcept
{
    // Using the constant instead of the array's size is sound because the build fails when the two
    // differ.
    return kGuide + kTavroErrorCount;
}

} // namespace Tavro
