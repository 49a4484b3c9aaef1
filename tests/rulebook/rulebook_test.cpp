// The edges of the register's rules (ArgumentRanges.h) through each face:
// the hub's receipt document, tavro-cli's command line and the fiscal
// printer object on the simulator's register must take and refuse the same
// values. tavro-cli runs what it takes through the object, so where its
// command line has no rule of its own (the tax groups of the register's
// level, the lines of a receipt), its verdict is its parse and the object's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArgumentRanges.h"
#include "CliArguments.h"
#include "FiscalPrinterImpl.h"
#include "ReceiptDocument.h"
#include "SimRegisterPort.h"
#include "UniqueBstr.h"

namespace {

using TavroHub::json;

enum class Edge {
    TaxGroup,       // of an item line
    NameLength,     // characters of an item name
    ReceiptLines,   // item lines of one receipt
    CommentLength,  // characters of the comment line
    PaymentComment, // characters of a payment's comment
};

struct EdgeCase {
    const char* what;
    std::uint32_t level;
    Edge edge;
    long value;
    bool taken;
};

std::string Utf8Text(long characters)
{
    std::string text;
    for (long i = 0; i < characters; ++i) text += "Ж";
    return text;
}

UniqueBstr BstrText(long characters)
{
    const std::wstring text(static_cast<std::size_t>(characters), L'Ж');
    return UniqueBstr::FromWide(text.c_str(), static_cast<UINT>(text.size()));
}

// ---- The hub ---------------------------------------------------------------

bool HubTakes(const EdgeCase& c)
{
    json line{{"name", "A"}, {"price", 100}, {"quantity", 1}, {"tax", 1}};
    json doc{{"kind", "sale"}, {"payments", json::array({{{"type", "cash"}, {"sum", 0}}})}};
    long lines = 1;
    switch (c.edge) {
        case Edge::TaxGroup: line["tax"] = c.value; break;
        case Edge::NameLength: line["name"] = Utf8Text(c.value); break;
        case Edge::ReceiptLines: lines = c.value; break;
        case Edge::CommentLength: doc["comment"] = Utf8Text(c.value); break;
        case Edge::PaymentComment: doc["payments"][0]["comment"] = Utf8Text(c.value); break;
    }
    doc["lines"] = json::array();
    for (long i = 0; i < lines; ++i) doc["lines"].push_back(line);
    TavroHub::ReceiptDocument receipt;
    std::string field, why;
    return TavroHub::ParseReceipt(doc, receipt, field, why) &&
           TavroHub::FitsLevel(receipt, c.level, field, why);
}

// ---- The object ------------------------------------------------------------

SimRegisterPort::Settings AtLevel(std::uint32_t level)
{
    SimRegisterPort::Settings settings;
    if (level == 0) settings.firmware = ""; // an old register sends no version
    return settings;
}

struct ObjectVerdict {
    bool taken;
    long errorCode; // of the refusal
};

bool RunOnObject(TFiscalPrinterImpl& printer, const EdgeCase& c);

ObjectVerdict ObjectTakes(const EdgeCase& c)
{
    SimRegisterPort port(AtLevel(c.level));
    TFiscalPrinterImpl printer(port);
    const bool taken = RunOnObject(printer, c);
    return {taken, printer.LastError()};
}

bool RunOnObject(TFiscalPrinterImpl& printer, const EdgeCase& c)
{
    EXPECT_EQ(printer.Open(1), S_OK) << c.what;
    EXPECT_EQ(printer.HasProtocolLevel(1), c.level >= 1) << c.what;
    EXPECT_EQ(printer.BeginReceipt(), S_OK) << c.what;
    const UniqueBstr a = UniqueBstr::FromWide(L"A");
    auto item = [&](BSTR name, long tax) {
        return printer.PrintRecItem(name, tax, 100, VARIANT_FALSE, 1, 0) == S_OK;
    };
    switch (c.edge) {
        case Edge::TaxGroup: return item(a.get(), c.value);
        case Edge::NameLength: return item(BstrText(c.value).get(), 1);
        case Edge::ReceiptLines:
            for (long i = 0; i + 1 < c.value; ++i)
                if (!item(a.get(), 1)) {
                    ADD_FAILURE() << c.what << ": line " << i << " refused";
                    return false;
                }
            return item(a.get(), 1);
        case Edge::CommentLength:
            EXPECT_TRUE(item(a.get(), 1)) << c.what;
            return printer.SetComment(BstrText(c.value).get()) == S_OK;
        case Edge::PaymentComment:
            EXPECT_TRUE(item(a.get(), 1)) << c.what;
            return printer.Payment(Tavro::ptTavroCashPay, 0, BstrText(c.value).get()) == S_OK;
    }
    return false;
}

// ---- tavro-cli -------------------------------------------------------------

// What the object refuses by its own argument rules (eTavroBadParam, before
// anything is sent) the tool refuses on its command line already; the rest
// it hands to the object.
bool CliTakes(const EdgeCase& c, const ObjectVerdict& object)
{
    std::vector<std::string> args{"--port", "1", "begin"};
    switch (c.edge) {
        case Edge::TaxGroup:
            args.insert(args.end(), {"sale", "A", std::to_string(c.value), "100", "1"});
            break;
        case Edge::NameLength:
            args.insert(args.end(), {"sale", Utf8Text(c.value), "1", "100", "1"});
            break;
        case Edge::ReceiptLines:
            for (long i = 0; i < c.value; ++i)
                args.insert(args.end(), {"sale", "A", "1", "100", "1"});
            break;
        case Edge::CommentLength:
            args.insert(args.end(), {"sale", "A", "1", "100", "1", "comment", Utf8Text(c.value)});
            break;
        case Edge::PaymentComment:
            args.insert(args.end(),
                        {"sale", "A", "1", "100", "1", "pay", "3", "0", Utf8Text(c.value)});
            break;
    }
    const bool parsed = TavroCli::ParseArguments(args).invocation.has_value();
    if (!object.taken && object.errorCode == Tavro::eTavroBadParam) {
        EXPECT_FALSE(parsed) << "tavro-cli would hand the object what it refuses: " << c.what;
    }
    return parsed && object.taken;
}

const EdgeCase kEdges[] = {
    {"tax group 5 below level 1", 0, Edge::TaxGroup, 5, true},
    {"tax group 6 below level 1", 0, Edge::TaxGroup, 6, false},
    {"tax group 4 at level 1", 1, Edge::TaxGroup, 4, true},
    {"tax group 5 at level 1", 1, Edge::TaxGroup, 5, false},
    {"tax group 128 (wraps)", 1, Edge::TaxGroup, 128, false},
    {"tax group -1", 1, Edge::TaxGroup, -1, false},
    // Names are cut by the register, never refused.
    {"name of 25 below level 1", 0, Edge::NameLength, 25, true},
    {"name of 26 below level 1", 0, Edge::NameLength, 26, true},
    {"name of 50 at level 1", 1, Edge::NameLength, 50, true},
    {"name of 51 at level 1", 1, Edge::NameLength, 51, true},
    {"name of 300 at level 1", 1, Edge::NameLength, 300, true},
    {"100 lines", 1, Edge::ReceiptLines, static_cast<long>(Tavro::kReceiptLines), true},
    {"101 lines", 1, Edge::ReceiptLines, static_cast<long>(Tavro::kReceiptLines) + 1, false},
    // The comment line is cut; a payment's comment is refused.
    {"comment of 27", 1, Edge::CommentLength, 27, true},
    {"comment of 28", 1, Edge::CommentLength, 28, true},
    {"payment comment of 14", 1, Edge::PaymentComment, 14, true},
    {"payment comment of 15", 1, Edge::PaymentComment, 15, false},
    {"payment comment of 15 below level 1", 0, Edge::PaymentComment, 15, false},
};

TEST(Rulebook, EveryFaceTakesAndRefusesTheSameEdges)
{
    for (const EdgeCase& c : kEdges) {
        const ObjectVerdict object = ObjectTakes(c);
        EXPECT_EQ(object.taken, c.taken) << "object: " << c.what;
        EXPECT_EQ(HubTakes(c), c.taken) << "hub: " << c.what;
        EXPECT_EQ(CliTakes(c, object), c.taken) << "tavro-cli: " << c.what;
    }
}

} // namespace
