// Writes docs/errors.md, the table of every ErrorCode with its message and
// with the register error bytes, status bits and line outcomes that lead to
// it, from the very tables the fiscal printer object reads: the messages of
// ErrorMessage and the translation of ApplyDriverResult. The page therefore
// cannot drift from what a client sees. It also writes the last section of
// docs/recovery.md, the guide's meaning and advice for every code, from the
// table the hub's console shows (ErrorGuide.h).
//
//   errors_doc ERRORS.md RECOVERY.md           write both
//   errors_doc --check ERRORS.md RECOVERY.md   exit 1 when either differs

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ErrorGuide.h"
#include "ErrorMessages.h"
#include "ResultTranslation.h"
#include "TavroDriver.h"
#include "TavroError.h"

namespace {

using namespace Tavro;

struct DriverOutcome {
    long result;
    const char* name;
    const char* meaning;
};

// The driver's results other than the two judged from the reply bytes
// (drDeviceError, drStatusFlags), with what each means on the line.
const DriverOutcome kDriverOutcomes[] = {
    {drOk, "drOk", "the register carried the command out"},
    {drPortAlreadyOpen, "drPortAlreadyOpen", "the port is already open"},
    {drPortNotOpen, "drPortNotOpen", "no port open"},
    {drPortOpenFailed, "drPortOpenFailed", "the system refused to open the port"},
    {drPortCloseFailed, "drPortCloseFailed", "closing the port failed"},
    {drPortSetupFailed, "drPortSetupFailed", "the line settings or time-outs were refused"},
    {drWriteFailed, "drWriteFailed", "the request could not be written whole"},
    {drBadAnswerStart, "drBadAnswerStart",
     "the answer began with an unknown byte, or had no lead byte at all (a line that "
     "echoes the request)"},
    {drNak, "drNak", "the register refused the frame (NAK)"},
    {drDeviceBusy, "drDeviceBusy", "the register answered busy (SYN)"},
    {drSequenceMismatch, "drSequenceMismatch",
     "the answer belongs to another request (the late answer of one of the four requests "
     "before it is passed over, and the read waits on for this one's)"},
    {drCommandMismatch, "drCommandMismatch", "the answer is for another command"},
    {drChecksumError, "drChecksumError", "the answer's checksum is wrong"},
    {drIncompleteAnswer, "drIncompleteAnswer",
     "the answer stopped before its end (3 s of silence after some bytes), or was too "
     "short to carry the request's sequence, command and status bytes (4 bytes or less, "
     "or a frame without status bytes), which only the customer display and the drawer "
     "take as done"},
    {drNoAnswer, "drNoAnswer",
     "not a byte within 3 s, or nothing but the late answer of an earlier request"},
    {drOutputInUse, "drOutputInUse", "an output buffer was passed in use"},
    {drTextTooLong, "drTextTooLong", "a text longer than the command takes"},
    {drBadParameter, "drBadParameter", "an argument out of the command's range"},
    {drLevelTooLow, "drLevelTooLow", "the register's firmware lacks the command"},
};

constexpr unsigned kLastDeviceError = 45;
const std::uint8_t kStatusBits[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

// The type library's TavroStatusFlags (interface/VUDAdaza.idl, which
// type_library_test holds to these values); its global names would clash
// here with the object's error names.
const char* StatusBitName(std::uint8_t bit)
{
    switch (bit) {
        case 0x01: return "sfTavroNotReady";
        case 0x02: return "sfTavroOutOfPaper";
        case 0x04: return "sfTavroFiscMemError";
        case 0x08: return "sfTavroClockError";
        case 0x10: return "sfTavroDisplayError";
        case 0x20: return "sfTavroSessionToLong";
        case 0x40: return "sfTavroLowPower";
        case 0x80: return "sfTavroOperationDenied";
    }
    return "?";
}

std::string Utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.pop_back();
    return out;
}

std::string Hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// "1, 5-7, 9" for a sorted list of bytes.
std::string Ranges(const std::vector<unsigned>& values)
{
    std::string out;
    for (std::size_t i = 0; i < values.size();) {
        std::size_t j = i;
        while (j + 1 < values.size() && values[j + 1] == values[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(values[i]);
        if (j > i) out += (j == i + 1 ? ", " : "-") + std::to_string(values[j]);
        i = j + 1;
    }
    return out;
}

// The status bits in the order the object judges them, found from the
// judgement itself: a bit comes first when, set together with any other
// remaining bit, it still decides the code. Bits that give the same code
// are interchangeable and keep their numeric order.
std::vector<std::uint8_t> StatusBitOrder()
{
    std::vector<std::uint8_t> remaining(std::begin(kStatusBits), std::end(kStatusBits));
    std::vector<std::uint8_t> order;
    while (!remaining.empty()) {
        std::size_t pick = 0;
        for (std::size_t i = 0; i < remaining.size(); ++i) {
            bool decides = true;
            for (std::uint8_t other : remaining)
                if (TavroErrorOfStatusBits(remaining[i] | other) !=
                    TavroErrorOfStatusBits(remaining[i]))
                    decides = false;
            if (decides) {
                pick = i;
                break;
            }
        }
        order.push_back(remaining[pick]);
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    return order;
}

std::string Page()
{
    std::ostringstream md;
    md << "# Error codes\n\n"
       << "<!-- Generated by tests/docs/errors_doc.cpp from the tables the fiscal printer\n"
       << "     object reads; do not edit by hand. After a change of those tables:\n"
       << "     cmake --build build/win64 --target update_errors_doc -->\n\n"
       << "After every call a `FiscalPrinter` keeps the outcome in `ErrorCode` and its\n"
       << "Russian text in `ErrorMessage`; `Taxes.Save`, `Taxes.Count` and the\n"
       << "`Taxes` and `DayRegisters` properties leave theirs in the `FiscalPrinter`\n"
       << "that made the companion. A failed call returns `S_FALSE`, which is a\n"
       << "success code for COM: test `Failed` or `ErrorCode` (a script) or compare\n"
       << "the result with `S_OK` (C++), never `FAILED(hr)`. Codes in the column\n"
       << "\"Register error bytes\" come from the register's error byte (the second\n"
       << "status byte of its answer), those under \"Status bits\" from its first\n"
       << "status byte when the error byte is 0, those under \"Line\" from the\n"
       << "exchange itself. Which member gives which code is in the reference of\n"
       << "each class ([FiscalPrinter](FiscalPrinter.md), [Taxes](Taxes.md),\n"
       << "[DayRegisters](DayRegisters.md)); what to do after 5 or 7 in the middle\n"
       << "of a receipt is in [recovery.md](recovery.md).\n\n";

    md << "| Code | Name | `ErrorMessage` | Register error bytes | Status bits | Line |\n"
       << "|---:|---|---|---|---|---|\n";
    for (const TavroErrorGuide* error = ErrorGuideBegin(); error != ErrorGuideEnd(); ++error) {
        std::vector<unsigned> bytes;
        for (unsigned b = 0; b <= kLastDeviceError; ++b)
            if (TavroErrorOfDeviceError(static_cast<std::uint8_t>(b)) == error->code)
                bytes.push_back(b);
        std::string byteText = Ranges(bytes);
        if (TavroErrorOfDeviceError(kLastDeviceError + 1) == error->code)
            byteText += std::string(byteText.empty() ? "" : ", ") + "46 and above";

        std::string bits;
        for (std::uint8_t bit : kStatusBits)
            if (TavroErrorOfStatusBits(bit) == error->code)
                bits += std::string(bits.empty() ? "" : ", ") + Hex(bit) + " `" +
                        StatusBitName(bit) + "`";

        std::string line;
        for (const DriverOutcome& outcome : kDriverOutcomes)
            if (outcome.result != drOk &&
                TavroErrorOfDriverResult(static_cast<unsigned>(outcome.result)) == error->code)
                line += std::string(line.empty() ? "" : "; ") + "`" + outcome.name +
                        "`: " + outcome.meaning;

        md << "| " << error->code << " | `" << error->name << "` | "
           << Utf8(TavroErrorMessage(error->code)) << " | " << byteText << " | " << bits << " | "
           << line << " |\n";
    }

    md << "\nCode 0 is success. Code 1 also stands for a failure inside the server\n"
       << "(`E_UNEXPECTED`) and for a companion object that could not be made or\n"
       << "refreshed. The codes 2, 9, 10, 11, 22, 23, 24, 28, 34 and 36 are also\n"
       << "set by the object itself, before anything is sent, when the port, the\n"
       << "receipt, an argument or the firmware does not allow the call; the\n"
       << "reference of each member lists them.\n\n"
       << "The messages are the object's own texts, which POS applications show\n"
       << "and may compare, so they stay exactly as they are, slips included: the\n"
       << "message of 21 reads \"Текущая дана регистратора\" (for \"дата\", the date)\n"
       << "and is kept so for compatibility.\n\n";

    md << "## Status bits, in the order they are judged\n\n"
       << "A register may set several bits in one answer; the first one of this\n"
       << "list that is set gives the code. Status bits fail ordinary commands\n"
       << "only: the status properties (`FiscalMode`, `Version`, ...) and the\n"
       << "reads (`CashSum`, `LastRecNumber`, `ZReportNumber`, `Date`, ...) return\n"
       << "their data whatever bits the register reports, and `Status` shows the\n"
       << "last byte. Bits without an error byte say the register's state, not\n"
       << "that it refused: an item line or payment answered so succeeds, and\n"
       << "cash in, cash out and the Z report are settled by the cash sum or the\n"
       << "Z counter ([recovery.md](recovery.md)).\n\n"
       << "| Order | Bit | Name | Code |\n|---:|---|---|---:|\n";
    int position = 1;
    for (std::uint8_t bit : StatusBitOrder())
        md << "| " << position++ << " | " << Hex(bit) << " | `" << StatusBitName(bit) << "` | "
           << TavroErrorOfStatusBits(bit) << " |\n";

    md << "\n## Register error bytes\n\n"
       << "| Error byte | Code | | Error byte | Code |\n|---:|---:|---|---:|---:|\n";
    const unsigned half = (kLastDeviceError + 2) / 2;
    for (unsigned b = 0; b < half; ++b) {
        md << "| " << b << " | " << TavroErrorOfDeviceError(static_cast<std::uint8_t>(b)) << " | |";
        const unsigned right = b + half;
        if (right <= kLastDeviceError)
            md << " " << right << " | " << TavroErrorOfDeviceError(static_cast<std::uint8_t>(right))
               << " |\n";
        else
            md << " 46 and above | " << TavroErrorOfDeviceError(kLastDeviceError + 1) << " |\n";
    }
    return md.str();
}

const char kGuideHeading[] = "## Every code: what it means and what to do\n";

// The guide's section, from its heading to the end of recovery.md.
std::string GuideSection()
{
    std::ostringstream md;
    md << kGuideHeading << "\n"
       << "The technician's console of the hub shows this table beside the\n"
       << "`ErrorCode` and `ErrorMessage` of every failure. Both are made from one\n"
       << "table of the fiscal printer object (a test holds this page to it), so\n"
       << "the page and this guide cannot differ. The messages themselves are in\n"
       << "[errors.md](errors.md).\n\n"
       << "| Code | What it means | What to do |\n|---:|---|---|\n";
    for (const TavroErrorGuide* row = ErrorGuideBegin(); row != ErrorGuideEnd(); ++row)
        md << "| " << row->code << " | " << row->meaning << " | " << row->advice << " |\n";
    return md.str();
}

// recovery.md with its guide section made anew; empty when the page has
// no such heading.
std::string WithGuideSection(const std::string& page)
{
    const std::size_t at = page.find(kGuideHeading);
    if (at == std::string::npos) return {};
    return page.substr(0, at) + GuideSection();
}

std::string ReadFile(const char* path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 4 && std::string(argv[1]) == "--check";
    if (argc != 3 && !check) {
        std::fprintf(stderr, "usage: errors_doc [--check] ERRORS.md RECOVERY.md\n");
        return 2;
    }
    const char* errorsPath = argv[check ? 2 : 1];
    const char* recoveryPath = argv[check ? 3 : 2];
    bool ok = false;
    const std::string recovery = ReadFile(recoveryPath, ok);
    const std::string recoveryPage = ok ? WithGuideSection(recovery) : std::string();
    if (recoveryPage.empty()) {
        std::fprintf(stderr, "errors_doc: %s cannot be read or has no heading %s", recoveryPath,
                     kGuideHeading);
        return 1;
    }
    const std::string page = Page();
    if (check) {
        const std::string committed = ReadFile(errorsPath, ok);
        if (!ok) {
            std::fprintf(stderr, "errors_doc: cannot read %s\n", errorsPath);
            return 1;
        }
        const bool errorsCurrent = committed == page;
        const bool recoveryCurrent = recovery == recoveryPage;
        for (const char* stale :
             {errorsCurrent ? nullptr : errorsPath, recoveryCurrent ? nullptr : recoveryPath})
            if (stale)
                std::fprintf(stderr,
                             "errors_doc: %s differs from the object's tables; regenerate it with\n"
                             "  cmake --build build/win64 --target update_errors_doc\n",
                             stale);
        if (!errorsCurrent || !recoveryCurrent) return 1;
        std::printf("%s and %s match the object's tables\n", errorsPath, recoveryPath);
        return 0;
    }
    for (const auto& [path, text] :
         {std::make_pair(errorsPath, &page), std::make_pair(recoveryPath, &recoveryPage)}) {
        std::ofstream out(path, std::ios::binary);
        out << *text;
        if (!out.flush()) {
            std::fprintf(stderr, "errors_doc: cannot write %s\n", path);
            return 1;
        }
    }
    return 0;
}
