#pragma once
// The receipt document of POST /registers/{id}/receipts, checked whole
// before anything goes to the register: a fault in line 5 must not leave
// lines 1 to 4 printed.

#include <cstdint>
#include <string>
#include <vector>

#include "HubJson.h"

namespace TavroHub {

struct ReceiptItem {
    std::string name;
    long price = 0;
    long count = 0; // whole units, or thousandths when `weighed`
    bool weighed = false;
    long tax = 0;
    long article = 0;
};

struct ReceiptDiscount {
    std::string name;
    long tax = 0;
    long sum = 0;
};

struct ReceiptPayment {
    long type = 0; // the object's payment type
    long sum = 0;  // 0 pays the rest
    std::string comment;
};

struct ReceiptDocument {
    bool refund = false;
    // "exact_texts": true asks for every text to print as written: one the
    // register would cut or cannot print is refused instead of cut.
    bool exactTexts = false;
    std::vector<ReceiptItem> lines;
    std::vector<ReceiptDiscount> discounts;
    std::string comment;
    std::vector<ReceiptPayment> payments;
};

// False with `field` ("lines[1].quantity") and `why` on the first fault.
// The rules are the register's (ArgumentRanges.h), as the fiscal printer
// object and tavro-cli apply them: names and the comment line are cut by
// the register, a payment comment is refused, and a document of more lines
// than a receipt takes is refused whole. A field the document does not
// know is refused too: "discount" for "discounts" would otherwise print
// the receipt without its discount.
bool ParseReceipt(const json& body, ReceiptDocument& receipt, std::string& field, std::string& why);

// The part of the rules that depends on the register's protocol level: the
// tax groups it keeps, and for a document of exact texts the length of a
// name. Checked before the first line is sent, so that a group the
// register lacks does not leave half a receipt printed.
bool FitsLevel(const ReceiptDocument& receipt, std::uint32_t protocolLevel, std::string& field,
               std::string& why);

// A text the register prints otherwise than the document wrote it.
struct TextChange {
    std::string field;   // "lines[2].name"
    std::string printed; // what the register prints of it
};

// Every text of the document that the register at `protocolLevel` cuts or
// prints otherwise than written (the texts a document of exact texts is
// refused for), in the document's order, with what it prints.
std::vector<TextChange> TextChanges(const ReceiptDocument& receipt, std::uint32_t protocolLevel);

// A cash movement {"sum": N}.
bool ParseCashMovement(const json& body, long& sum, std::string& field, std::string& why);

} // namespace TavroHub
