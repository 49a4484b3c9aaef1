/*
 * Turns a receipt's JSON into a ReceiptDocument and tests it in two stages, since some rules need
 * the register's protocol level. ParseReceipt works from the JSON and fixed ranges; FitsLevel then
 * takes the finished document and the level, and TextChanges reads the same document to tell how
 * its texts come out. The checks stop at the first fault and name the field by its path, while
 * TextChanges goes through to the end. Both later stages walk the texts with the same limits, so
 * what one refuses agrees with what the other reports.
 */
#include "ReceiptDocument.h"

#include <cmath>
#include <initializer_list>

#include "ArgumentRanges.h"
#include "TavroTextForms.h"

namespace TavroHub {

namespace {

// The checks share this pair of references to the caller's strings, so it must not outlive them.
// The strings are written on a fault and otherwise left alone: they mean something after a false
// result.
struct Fields {
    std::string& field;
    std::string& why;

    // Returns false so that a check can end in `return Fail(...)` and checks can be chained with
    // ||, the first fault ending the chain.
    bool Fail(const std::string& name, const std::string& reason)
    {
        field = name;
        why = reason;
        return false;
    }

    bool Text(const json& doc, const std::string& prefix, const char* key, std::string& out,
              bool required)
    {
        auto it = doc.find(key);
        // An absent optional field leaves `out` as it was, so the default in the struct stands.
        // One given as "" passes too; a required one does not.
        if (it == doc.end()) return required ? Fail(prefix + key, "is missing") : true;
        if (!it->is_string()) return Fail(prefix + key, "must be a string");
        out = it->get<std::string>();
        if (required && out.empty()) return Fail(prefix + key, "must not be empty");
        return true;
    }

    // Money and numbers: JSON integers in a range, never fractions.
    bool Integer(const json& doc, const std::string& prefix, const char* key, long long min,
                 long long max, long& out, bool required)
    {
        auto it = doc.find(key);
        if (it == doc.end()) return required ? Fail(prefix + key, "is missing") : true;
        // The JSON library keeps 5.0 and 1e2 as floating point, so both are refused here although
        // their values are whole.
        if (!it->is_number_integer()) return Fail(prefix + key, "must be an integer");
        // A huge unsigned number would wrap when read as long long: 18446744073709551615 would
        // become -1. It is replaced by max + 1, which the range check below refuses. This holds
        // for a `max` up to 0x7FFFFFFF; a larger one would have valid values refused.
        const long long value =
            it->is_number_unsigned() && it->get<unsigned long long>() > 0x7FFFFFFFull
                ? max + 1
                : it->get<long long>();
        if (value < min || value > max)
            return Fail(prefix + key,
                        "must be " + std::to_string(min) + ".." + std::to_string(max));
        out = static_cast<long>(value);
        return true;
    }

    // Every key of the object is one of `known`.
    bool OnlyKnown(const json& doc, const std::string& prefix,
                   std::initializer_list<const char*> known, const char* what)
    {
        // `doc` must be an object, as key() throws on an array's iterator. The callers test each
        // entry with is_object() first, and the route has done so for the body.
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            bool found = false;
            for (const char* k : known) found = found || it.key() == k;
            if (!found) return Fail(prefix + it.key(), std::string("is not a field of ") + what);
        }
        return true;
    }

    bool Array(const json& doc, const char* key, bool required, const json*& out)
    {
        auto it = doc.find(key);
        // Null tells the caller that an optional array was absent. Otherwise `out` points into
        // `doc`, which must outlive its use.
        out = nullptr;
        if (it == doc.end()) return required ? Fail(key, "is missing") : true;
        if (!it->is_array()) return Fail(key, "must be an array");
        if (required && it->empty()) return Fail(key, "must not be empty");
        // Bounds this array alone; ParseReceipt adds up what is printed from several of them.
        if (it->size() > Tavro::kReceiptLines)
            return Fail(key, "has more than " + std::to_string(Tavro::kReceiptLines) + " entries");
        out = &*it;
        return true;
    }
};

namespace Ranges = Tavro::Ranges;
// Held as long long so that kMaxCount + 1 in Quantity cannot overflow where long has 32 bits.
constexpr long long kMaxCount = Ranges::kItemCount.max;
constexpr long long kMaxSum = Ranges::kSum.max;
constexpr long long kMaxArticle = Ranges::kArticle.max;

// A quantity of at most three decimals: whole units, or thousandths for
// a weighed line.
bool Quantity(Fields& f, const json& line, const std::string& prefix, ReceiptItem& item)
{
    // 3 gives count 3; 1.5 gives count 1500 with `weighed` set; 2.0 gives count 2, not weighed.
    const std::string name = prefix + "quantity";
    auto it = line.find("quantity");
    if (it == line.end()) return f.Fail(name, "is missing");
    if (!it->is_number()) return f.Fail(name, "must be a number");
    if (it->is_number_integer()) {
        // As in Integer, a large unsigned value is replaced before it can wrap to a negative one,
        // so it is answered "is too large" and not "must be greater than 0".
        const long long whole =
            it->is_number_unsigned() && it->get<unsigned long long>() > kMaxCount
                ? kMaxCount + 1
                : it->get<long long>();
        if (whole <= 0) return f.Fail(name, "must be greater than 0");
        if (whole > kMaxCount) return f.Fail(name, "is too large");
        item.count = static_cast<long>(whole);
        return true;
    }
    const double value = it->get<double>();
    if (!(value > 0)) return f.Fail(name, "must be greater than 0");
    // A decimal is seldom exact in a double: 1.005 * 1000 comes out just under 1005. The tolerance
    // lets that pass and rounding gives 1005, while 1.2345 gives 1234.5, half a thousandth off,
    // and is refused.
    const double thousandths = std::round(value * 1000.0);
    if (std::fabs(value * 1000.0 - thousandths) > 1e-6 * (1.0 + thousandths))
        return f.Fail(name, "has more than three decimals");
    // Comes before the casts to long, because converting a double that does not fit is undefined.
    if (thousandths > static_cast<double>(kMaxCount)) return f.Fail(name, "is too large");
    if (std::fmod(thousandths, 1000.0) == 0.0) { // 2.0 is two units
        item.count = static_cast<long>(thousandths / 1000.0);
        return true;
    }
    item.count = static_cast<long>(thousandths);
    item.weighed = true;
    return true;
}

// The payment types by name, numbered as the object numbers them.
bool PaymentType(const std::string& text, long& type)
{
    static const struct {
        const char* name;
        long type;
    } kTypes[] = {{"card", 0}, {"credit", 1}, {"cheque", 2}, {"cash", 3}};
    // Stops the build when the range of payment types changes without this table. It compares the
    // number of entries, not the numbers in them.
    static_assert(sizeof kTypes / sizeof kTypes[0] == Ranges::kPaymentType.max + 1);
    for (const auto& t : kTypes) {
        if (text == t.name) {
            type = t.type;
            return true;
        }
    }
    return false;
}

} // namespace

// Fills `receipt` as it goes and appends to its lists, so the caller passes a fresh one and drops
// it on false: a fault in lines[2] leaves two lines in it.
bool ParseReceipt(const json& body, ReceiptDocument& receipt, std::string& field, std::string& why)
{
    Fields f{field, why};
    // Unknown keys are looked for first, so "line" written for "lines" is named as the mistake
    // instead of "lines" being called missing.
    if (!f.OnlyKnown(body, "", {"kind", "lines", "discounts", "comment", "payments", "exact_texts"},
                     "a receipt"))
        return false;
    if (auto exact = body.find("exact_texts"); exact != body.end()) {
        if (!exact->is_boolean()) return f.Fail("exact_texts", "must be true or false");
        receipt.exactTexts = exact->get<bool>();
    }
    std::string kind;
    if (!f.Text(body, "", "kind", kind, true)) return false;
    if (kind != "sale" && kind != "refund") return f.Fail("kind", "must be \"sale\" or \"refund\"");
    receipt.refund = kind == "refund";

    const json* lines = nullptr;
    if (!f.Array(body, "lines", true, lines)) return false;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        const json& line = (*lines)[i];
        const std::string prefix = "lines[" + std::to_string(i) + "].";
        if (!line.is_object())
            return f.Fail("lines[" + std::to_string(i) + "]", "must be an object");
        // A new item for each line, so an article left out is 0 and not the previous line's.
        ReceiptItem item;
        if (!f.OnlyKnown(line, prefix, {"name", "price", "quantity", "tax", "article"}, "a line") ||
            !f.Text(line, prefix, "name", item.name, true) ||
            !f.Integer(line, prefix, "price", 0, kMaxSum, item.price, true) ||
            !Quantity(f, line, prefix, item) ||
            !f.Integer(line, prefix, "tax", Ranges::kTaxGroup.min, Ranges::kTaxGroup.max, item.tax,
                       true) ||
            !f.Integer(line, prefix, "article", Ranges::kArticle.min, kMaxArticle, item.article,
                       false))
            return false;
        receipt.lines.push_back(item);
    }

    const json* discounts = nullptr;
    if (!f.Array(body, "discounts", false, discounts)) return false;
    // `discounts` is null when the document has none.
    for (std::size_t i = 0; discounts && i < discounts->size(); ++i) {
        const json& entry = (*discounts)[i];
        const std::string prefix = "discounts[" + std::to_string(i) + "].";
        if (!entry.is_object())
            return f.Fail("discounts[" + std::to_string(i) + "]", "must be an object");
        ReceiptDiscount discount;
        if (!f.OnlyKnown(entry, prefix, {"name", "tax", "sum"}, "a discount") ||
            !f.Text(entry, prefix, "name", discount.name, false) ||
            !f.Integer(entry, prefix, "tax", Ranges::kTaxGroup.min, Ranges::kTaxGroup.max,
                       discount.tax, true) ||
            !f.Integer(entry, prefix, "sum", 1, kMaxSum, discount.sum, true))
            return false;
        receipt.discounts.push_back(discount);
    }

    if (!f.Text(body, "", "comment", receipt.comment, false)) return false;
    // Each list may fit by itself and the whole still be too long. Two lines, one discount and a
    // comment count as 4; payments are not counted.
    const std::size_t printed =
        receipt.lines.size() + receipt.discounts.size() + (receipt.comment.empty() ? 0 : 1);
    if (printed > Tavro::kReceiptLines)
        return f.Fail("lines", "with the discounts and the comment makes more than " +
                                   std::to_string(Tavro::kReceiptLines) +
                                   " lines, more than a receipt takes");

    const json* payments = nullptr;
    if (!f.Array(body, "payments", true, payments)) return false;
    for (std::size_t i = 0; i < payments->size(); ++i) {
        const json& entry = (*payments)[i];
        const std::string prefix = "payments[" + std::to_string(i) + "].";
        if (!entry.is_object())
            return f.Fail("payments[" + std::to_string(i) + "]", "must be an object");
        ReceiptPayment payment;
        std::string type;
        if (!f.OnlyKnown(entry, prefix, {"type", "sum", "comment"}, "a payment") ||
            !f.Text(entry, prefix, "type", type, true))
            return false;
        if (!PaymentType(type, payment.type))
            return f.Fail(prefix + "type", "must be one of card, credit, cheque, cash");
        // The sum 0 passes here as "the rest", unlike a discount's, which starts at 1. Card 500
        // then cash 0 is accepted; cash 0 then card 500 is refused at payments[0].sum.
        if (!f.Integer(entry, prefix, "sum", 0, kMaxSum, payment.sum, true) ||
            !f.Text(entry, prefix, "comment", payment.comment, false))
            return false;
        // Refused with or without exact_texts, whereas the length of names and of the receipt's
        // comment is left to FitsLevel.
        if (Tavro::Texts::CharacterCount(payment.comment) > Tavro::Texts::kPaymentComment)
            return f.Fail(prefix + "comment", "has more than " +
                                                  std::to_string(Tavro::Texts::kPaymentComment) +
                                                  " characters");
        // "Pay the rest" closes the receipt: nothing can follow it.
        if (payment.sum == 0 && i + 1 != payments->size())
            return f.Fail(prefix + "sum", "0 (the rest) is only allowed in the last payment");
        receipt.payments.push_back(payment);
    }
    return true;
}

namespace {

// Each text of the document with its field's name and the characters the
// register takes of it.
template <class Visit>
void EachText(const ReceiptDocument& receipt, std::uint32_t protocolLevel, Visit visit)
{
    // Discount names share the limit of line names. An absent text is visited as an empty one, and
    // a visitor stops the walk by returning false.
    const std::size_t nameLimit = Tavro::Texts::ItemNameLimit(protocolLevel);
    for (std::size_t i = 0; i < receipt.lines.size(); ++i)
        if (!visit("lines[" + std::to_string(i) + "].name", receipt.lines[i].name, nameLimit))
            return;
    for (std::size_t i = 0; i < receipt.discounts.size(); ++i)
        if (!visit("discounts[" + std::to_string(i) + "].name", receipt.discounts[i].name,
                   nameLimit))
            return;
    if (!visit("comment", receipt.comment, Tavro::Texts::kComment)) return;
    for (std::size_t i = 0; i < receipt.payments.size(); ++i)
        if (!visit("payments[" + std::to_string(i) + "].comment", receipt.payments[i].comment,
                   Tavro::Texts::kPaymentComment))
            return;
}

// The same two tests as FitsLevel makes for exact texts; keep them in step, or a document accepted
// as exact could still report changes.
bool PrintsWhole(const std::string& text, std::size_t limit)
{
    return Tavro::Texts::CharacterCount(text) <= limit && Tavro::PrintsAsWritten(text);
}

} // namespace

std::vector<TextChange> TextChanges(const ReceiptDocument& receipt, std::uint32_t protocolLevel)
{
    std::vector<TextChange> changes;
    EachText(receipt, protocolLevel,
             [&changes](const std::string& field, const std::string& text, std::size_t limit) {
                 if (!PrintsWhole(text, limit))
                     changes.push_back({field, Tavro::PrintedText(text, limit)});
                 // Goes on after a change, so that the list covers the whole document.
                 return true;
             });
    return changes;
}

bool FitsLevel(const ReceiptDocument& receipt, std::uint32_t protocolLevel, std::string& field,
               std::string& why)
{
    Fields f{field, why};
    // ParseReceipt has checked the tax against the fixed range; here the level narrows it. With 4
    // groups the range reads 0..3 and tax 4 is refused, exact texts or not.
    const long groups = Tavro::TaxGroupCount(protocolLevel);
    const std::string range = "must be 0.." + std::to_string(groups - 1) + " on this register";
    for (std::size_t i = 0; i < receipt.lines.size(); ++i)
        if (receipt.lines[i].tax >= groups)
            return f.Fail("lines[" + std::to_string(i) + "].tax", range);
    for (std::size_t i = 0; i < receipt.discounts.size(); ++i)
        if (receipt.discounts[i].tax >= groups)
            return f.Fail("discounts[" + std::to_string(i) + "].tax", range);
    // Without exact_texts a long name is no fault: TextChanges reports what becomes of it.
    if (!receipt.exactTexts) return true;
    // Exact texts: each one the register would cut, or could not print as
    // written, is refused here rather than printed otherwise.
    bool fits = true;
    EachText(receipt, protocolLevel,
             [&f, &fits](const std::string& name, const std::string& text, std::size_t limit) {
                 if (Tavro::Texts::CharacterCount(text) > limit)
                     fits = f.Fail(name, "has more than " + std::to_string(limit) +
                                             " characters, more than the register prints of it");
                 else if (!Tavro::PrintsAsWritten(text))
                     fits = f.Fail(name, "has characters the register cannot print as written");
                 // False after a fault ends the walk, so a later text cannot overwrite the field
                 // and reason of the first.
                 return fits;
             });
    return fits;
}

bool ParseCashMovement(const json& body, long& sum, std::string& field, std::string& why)
{
    Fields f{field, why};
    // A movement of 0 is refused. Keys other than "sum" are passed over, as OnlyKnown is not
    // called here.
    return f.Integer(body, "", "sum", 1, kMaxSum, sum, true);
}

} // namespace TavroHub
