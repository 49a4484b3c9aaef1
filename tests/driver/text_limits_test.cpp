// The text limits of the rulebook (ArgumentRanges.h), which the hub, the
// console and tavro-cli check through, held to what the driver sends: a
// text of the limit goes out whole, one character more is cut to the limit
// or refused, as the rulebook says.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ArgumentRanges.h"
#include "DriverFixture.h"

namespace {

namespace Texts = Tavro::Texts;

struct LimitCase {
    const char* what;
    int level;
    std::size_t limit;
    std::function<TavroDriverResult(TTavroDriver&, const char*)> send;
    std::size_t lengthOffset; // of the length byte in the request data
    bool cuts;                // false: a longer text is refused
};

const LimitCase kLimits[] = {
    {"item name below level 1", 0, Texts::ItemNameLimit(0),
     [](TTavroDriver& d, const char* t) { return d.SaleItem(1, 0, false, 1, 0x80, t, 0); }, 9,
     true},
    {"item name at level 1", 1, Texts::ItemNameLimit(1),
     [](TTavroDriver& d, const char* t) { return d.SaleItem(1, 0, false, 1, 0x80, t, 0); }, 9,
     true},
    {"comment line", 1, Texts::kComment,
     [](TTavroDriver& d, const char* t) { return d.PrintComment(t, false); }, 0, true},
    {"cashier name", 1, Texts::kCashierName,
     [](TTavroDriver& d, const char* t) { return d.SetCashier(1, 0, t); }, 3, true},
    {"display text", 1, Texts::kDisplayText,
     [](TTavroDriver& d, const char* t) { return d.DisplayText(false, t, false); }, 1, true},
    {"payment comment", 1, Texts::kPaymentComment,
     [](TTavroDriver& d, const char* t) { return d.Payment(3, 100, false, t); }, 5, false},
    {"discount comment", 1, Texts::kDiscountComment,
     [](TTavroDriver& d, const char* t) { return d.Discount(3, 1, t); }, 5, false},
    {"receipt text", 1, Texts::kReceiptText,
     [](TTavroDriver& d, const char* t) { return d.SetReceiptText(true, t); }, 1, false},
};

} // namespace

using TextLimits = DriverOnScriptedPort;

TEST_F(TextLimits, AreTheDriversOwn)
{
    for (const LimitCase& c : kLimits) {
        SCOPED_TRACE(c.what);
        driver.SetProtocolLevel(c.level);
        for (const std::size_t length : {c.limit, c.limit + 1}) {
            const std::string text(length, 'A');
            const std::size_t before = port.Writes().size();
            if (length > c.limit && !c.cuts) {
                EXPECT_NE(drOk, c.send(driver, text.c_str())) << length;
                EXPECT_EQ(before, port.Writes().size()) << length;
                continue;
            }
            port.QueueReply(ScriptedPort::Answer({0x00, 0x00, 0x00}));
            const TavroDriverResult result = c.send(driver, text.c_str());
            EXPECT_EQ(drOk, result) << length;
            const ScriptedPort::Request request = LastRequest();
            ASSERT_GT(request.data.size(), c.lengthOffset) << length;
            EXPECT_EQ(c.limit, request.data[c.lengthOffset] & 0x7Fu) << length;
        }
    }
}
