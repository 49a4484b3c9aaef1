/*
 * Turns a RegisterState into lines of text and back, and keeps that text in a file. SerializeState
 * writes a key and its fields on each line and ends with a checksum over everything before it.
 * ParseState verifies that checksum, then gives each line to ParseLine, which reads the fields
 * within bounds through Fields. The two sides must agree on keys, field order and field counts.
 * Reading fills a copy and saving renames a finished temporary file, so a failed load leaves the
 * register's state alone and a failed write leaves the old file.
 */
#include "state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "line_speeds.h"

namespace tavro_sim {

namespace {

// The first line of the file, compared as a whole; changing it makes existing files count as
// damaged. Its sizeof includes the closing zero, hence the "- 1" where it is compared.
const char kMagic[] = "tavro-sim state 1";
// Sums and counters beyond this cannot come from a register: a file that
// holds them is damaged, and they could overflow what is added to them.
constexpr std::int64_t kMaxMagnitude = 1000000000000000LL;
// A state file of a register is small; anything far larger is not one.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

// Unsigned overflow wraps, so the same bytes give the same sum on every platform, and unsigned
// char keeps bytes above 0x7F from being sign-extended. A change to either constant makes files
// already saved fail their check.
std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// Names may hold spaces, which would split into extra fields when the line is read back, so texts
// are written as hex digits: "A b" becomes 412062. An empty text becomes "-", since a field of no
// characters would vanish and leave the line one value short.
std::string Hex(const std::string& bytes)
{
    if (bytes.empty()) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// These words must stay the ones that Fields::Kind accepts.
const char* KindName(ReceiptKind k)
{
    return k == ReceiptKind::Sales ? "sales" : k == ReceiptKind::Refund ? "refund" : "none";
}

// One line being written: the key, then its fields.
class Out {
public:
    explicit Out(std::ostringstream& o, const char* key) : o(o) { o << key; }
    // The line ends when the object dies. An unnamed Out lives to the end of its statement, so one
    // statement in SerializeState makes one line.
    ~Out() { o << '\n'; }
    // Puts the separating space before each value. A std::uint8_t passed as it is would be written
    // as a character, so the passwords are cast to int by the caller.
    template <class T>
    Out& operator<<(const T& v)
    {
        o << ' ' << v;
        return *this;
    }
    template <class A>
    Out& All(const A& values)
    {
        for (auto v : values) o << ' ' << v;
        return *this;
    }

private:
    std::ostringstream& o;
};

// The fields of one line being read, each taken with its bounds.
class Fields {
public:
    // Holds why by reference, so the caller's string must outlive this object.
    Fields(std::vector<std::string> words, std::string& why) : w(std::move(words)), why(why) {}

    std::size_t Count() const { return w.size(); }
    // Must succeed before any field is read: the readers below index the words without checking
    // the count.
    bool Want(std::size_t n)
    {
        if (w.size() == n) return true;
        why = "wants " + std::to_string(n) + " values, has " + std::to_string(w.size());
        return false;
    }
    // The whole word must be a number, and the range is tested in 64 bits before the cast: 256 for
    // a password byte is refused instead of turning into 0. The bounds given must therefore fit T.
    // errno is cleared first because strtoll sets it on overflow but does not reset it on success.
    template <class T>
    bool Int(std::size_t i, std::int64_t low, std::int64_t high, T& out)
    {
        const std::string& t = w[i];
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(t.c_str(), &end, 10);
        if (t.empty() || *end != 0 || errno == ERANGE || v < low || v > high) {
            why = "value " + std::to_string(i + 1) + " '" + t + "' is not a number in " +
                  std::to_string(low) + ".." + std::to_string(high);
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    // The limit leaves room for sums: six groups of 10^15 make 6 * 10^15, far below the 9.2 *
    // 10^18 a 64-bit integer holds.
    bool Amount(std::size_t i, std::int64_t& out)
    {
        return Int(i, -kMaxMagnitude, kMaxMagnitude, out);
    }
    bool Flag(std::size_t i, bool& out)
    {
        int v = 0;
        if (!Int(i, 0, 1, v)) return false;
        out = v != 0;
        return true;
    }
    // The array's own size sets how many fields are read, so one method serves both the six groups
    // and the four payment kinds. The caller's Want has to cover from plus that size.
    template <class A>
    bool Amounts(std::size_t from, A& out)
    {
        for (std::size_t k = 0; k < out.size(); ++k)
            if (!Amount(from + k, out[k])) return false;
        return true;
    }
    // Reverses Hex, taking lowercase digits only, as Hex writes them. "4a" gives 4 and 10, so the
    // byte 0x4a. maxBytes counts decoded bytes, and a Cyrillic letter takes two of them in UTF-8.
    // A text that is itself a dash is stored as 2d, so it is not mistaken for an empty one.
    bool Text(std::size_t i, std::size_t maxBytes, std::string& out)
    {
        const std::string& t = w[i];
        out.clear();
        if (t == "-") return true;
        auto nibble = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        if (t.size() % 2 || t.size() / 2 > maxBytes) {
            why = "value " + std::to_string(i + 1) + " is not a text of at most " +
                  std::to_string(maxBytes) + " bytes";
            return false;
        }
        for (std::size_t k = 0; k < t.size(); k += 2) {
            int hi = nibble(t[k]), lo = nibble(t[k + 1]);
            if (hi < 0 || lo < 0) {
                why = "value " + std::to_string(i + 1) + " is not hexadecimal";
                return false;
            }
            out.push_back(static_cast<char>(hi << 4 | lo));
        }
        return true;
    }
    bool Kind(std::size_t i, ReceiptKind& out)
    {
        const std::string& t = w[i];
        if (t == "none") return out = ReceiptKind::None, true;
        if (t == "sales") return out = ReceiptKind::Sales, true;
        if (t == "refund") return out = ReceiptKind::Refund, true;
        why = "unknown receipt kind '" + t + "'";
        return false;
    }

private:
    std::vector<std::string> w;
    std::string& why;
};

// Splits on white space and takes a run of it as one break, so no empty word comes out.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string word;
    while (in >> word) out.push_back(word);
    return out;
}

// Limits of the things a register holds.
constexpr std::size_t kMaxZRecords = 100000;
constexpr std::size_t kMaxArticles = 100000;
constexpr std::size_t kMaxCopyLines = 1000;
constexpr std::size_t kMaxText = 256;

// Reads one line into s; on failure s may be partly filled, which is harmless because ParseState
// passes a copy. The && chains keep Want ahead of the reads. A repeated single-value key
// overwrites the earlier one, while z, article, copy_line and receipt_article lines add to their
// lists.
bool ParseLine(const std::string& key, Fields& f, RegisterState& s, std::string& why)
{
    if (key == "clock_offset") return f.Want(1) && f.Amount(0, s.clockOffset);
    if (key == "fiscal") return f.Want(1) && f.Flag(0, s.fiscalMode);
    if (key == "passwords")
        return f.Want(2) && f.Int(0, 0, 255, s.progPassword) && f.Int(1, 0, 255, s.repPassword);
    if (key == "cashier") {
        int n = 0;
        // The number is read first because it picks the slot; its bounds of 1..7 keep the index
        // inside the array of eight.
        if (!f.Want(4) || !f.Int(0, kFirstCashier, kLastCashier, n)) return false;
        Cashier& c = s.cashiers[static_cast<std::size_t>(n)];
        return f.Flag(1, c.registered) && f.Int(2, 0, 255, c.password) &&
               f.Text(3, kMaxText, c.name);
    }
    if (key == "rates") {
        // Six rates, then the decimals and the tax flag: eight fields.
        if (!f.Want(kGroups + 2)) return false;
        for (int g = 0; g < kGroups; ++g)
            if (!f.Int(static_cast<std::size_t>(g), 0, 0xFFFF,
                       s.rates[static_cast<std::size_t>(g)]))
                return false;
        return f.Int(kGroups, 0, 7, s.rateDecimals) && f.Flag(kGroups + 1, s.turnoverTax);
    }
    if (key == "header") return f.Want(1) && f.Text(0, kMaxText, s.header);
    if (key == "footer") return f.Want(1) && f.Text(0, kMaxText, s.footer);
    if (key == "modes")
        return f.Want(4) && f.Flag(0, s.onlineMode) && f.Flag(1, s.recSumDisplay) &&
               f.Flag(2, s.nonFiscal) && f.Flag(3, s.paperOut);
    if (key == "baud") {
        if (!f.Want(1) || !f.Int(0, 1, 4000000, s.baud)) return false;
        // The range above only makes the number fit; this decides whether it is a speed a line can
        // have.
        if (!IsSupportedSpeed(s.baud)) return why = "unsupported line speed", false;
        return true;
    }
    if (key == "cash") return f.Want(1) && f.Int(0, 0, 0x7FFFFFFF, s.cash);
    if (key == "numbers")
        return f.Want(4) && f.Int(0, 0, 9999, s.lastSalesNumber) &&
               f.Int(1, 0, 9999, s.lastRefundNumber) && f.Int(2, 1, 0xFFFF, s.nextZNumber) &&
               f.Int(3, 0, 99991231, s.lastZDate);
    if (key == "day_sales") return f.Want(kGroups) && f.Amounts(0, s.day.sales);
    if (key == "day_refunds") return f.Want(kGroups) && f.Amounts(0, s.day.refunds);
    if (key == "day_sales_by_payment")
        return f.Want(kPaymentKinds) && f.Amounts(0, s.day.salesByPayment);
    if (key == "day_refunds_by_payment")
        return f.Want(kPaymentKinds) && f.Amounts(0, s.day.refundsByPayment);
    if (key == "day")
        return f.Want(7) && f.Amount(0, s.day.cashIn) && f.Amount(1, s.day.cashOut) &&
               f.Int(2, 0, 1000000, s.day.salesReceipts) &&
               f.Int(3, 0, 1000000, s.day.refundReceipts) &&
               f.Int(4, 0, 1000000, s.day.cancelledReceipts) && f.Flag(5, s.day.open) &&
               f.Amount(6, s.day.sessionStartedAt);
    if (key == "receipt") {
        OpenReceipt& r = s.receipt;
        return f.Want(8) && f.Kind(0, r.kind) && f.Int(1, 0, kMaxReceiptLines, r.lines) &&
               f.Amount(2, r.paid) && f.Flag(3, r.totalPrinted) && f.Flag(4, r.lastIsItem) &&
               f.Flag(5, r.lastDiscounted) && f.Int(6, 0, kGroups - 1, r.lastGroup) &&
               f.Amount(7, r.lastAmount);
    }
    if (key == "receipt_groups") return f.Want(kGroups) && f.Amounts(0, s.receipt.groups);
    if (key == "receipt_payments") return f.Want(kPaymentKinds) && f.Amounts(0, s.receipt.payments);
    if (key == "receipt_article") {
        std::uint32_t number = 0;
        std::int64_t amount = 0;
        if (!f.Want(2) || !f.Int(0, 1, 0xFFFFFFFFLL, number) || !f.Amount(1, amount)) return false;
        // Tested before adding, so the list stops at 100 entries.
        if (s.receipt.articleLines.size() >= kMaxReceiptLines)
            return why = "more article lines than a receipt holds", false;
        s.receipt.articleLines.emplace_back(number, amount);
        return true;
    }
    if (key == "z") {
        ZRecord z;
        // Eighteen fields: number and date, sales at 2..7, refunds at 8..13, cash in and out at 14
        // and 15, receipt counts at 16 and 17.
        if (!f.Want(2 + 2 * kGroups + 4) || !f.Int(0, 1, 0xFFFF, z.number) ||
            !f.Int(1, 0, 99991231, z.date) || !f.Amounts(2, z.sales) ||
            !f.Amounts(2 + kGroups, z.refunds) || !f.Amount(2 + 2 * kGroups, z.cashIn) ||
            !f.Amount(3 + 2 * kGroups, z.cashOut) ||
            !f.Int(4 + 2 * kGroups, 0, 1000000, z.salesReceipts) ||
            !f.Int(5 + 2 * kGroups, 0, 1000000, z.refundReceipts))
            return false;
        if (s.fiscalMemory.size() >= kMaxZRecords) return why = "too many Z reports", false;
        s.fiscalMemory.push_back(z);
        return true;
    }
    if (key == "article") {
        std::uint32_t number = 0;
        ArticleRecord a;
        if (!f.Want(5) || !f.Int(0, 1, 0xFFFFFFFFLL, number) ||
            !f.Int(1, 0, kGroups - 1, a.group) || !f.Amount(2, a.amount) ||
            !f.Int(3, 0, 100000000, a.lines) || !f.Text(4, kMaxText, a.name))
            return false;
        if (s.articles.size() >= kMaxArticles) return why = "too many articles", false;
        // emplace does not replace an entry, so a second line with the same number fails the load
        // instead of being dropped unnoticed.
        if (!s.articles.emplace(number, a).second) return why = "article listed twice", false;
        return true;
    }
    if (key == "copy_line") {
        std::string line;
        if (!f.Want(1) || !f.Text(0, kMaxText, line)) return false;
        if (s.lastReceipt.size() >= kMaxCopyLines) return why = "too many receipt lines", false;
        s.lastReceipt.push_back(line);
        return true;
    }
    // One unknown key refuses the whole file, so a key added to SerializeState needs its branch
    // here too.
    why = "unknown key";
    return false;
}

} // namespace

// Firmware, level, serial and fiscal numbers, display, drawer and the forced session bit are not
// written; after a load they keep what the register already had.
std::string SerializeState(const RegisterState& s)
{
    std::ostringstream o;
    o << kMagic << '\n';
    Out(o, "clock_offset") << s.clockOffset;
    Out(o, "fiscal") << int(s.fiscalMode);
    Out(o, "passwords") << int(s.progPassword) << int(s.repPassword);
    for (int n = kFirstCashier; n <= kLastCashier; ++n) {
        const Cashier& c = s.cashiers[static_cast<std::size_t>(n)];
        Out(o, "cashier") << n << int(c.registered) << int(c.password) << Hex(c.name);
    }
    Out(o, "rates").All(s.rates) << s.rateDecimals << int(s.turnoverTax);
    Out(o, "header") << Hex(s.header);
    Out(o, "footer") << Hex(s.footer);
    Out(o, "modes") << int(s.onlineMode) << int(s.recSumDisplay) << int(s.nonFiscal)
                    << int(s.paperOut);
    Out(o, "baud") << s.baud;
    Out(o, "cash") << s.cash;
    Out(o, "numbers") << s.lastSalesNumber << s.lastRefundNumber << s.nextZNumber << s.lastZDate;
    Out(o, "day_sales").All(s.day.sales);
    Out(o, "day_refunds").All(s.day.refunds);
    Out(o, "day_sales_by_payment").All(s.day.salesByPayment);
    Out(o, "day_refunds_by_payment").All(s.day.refundsByPayment);
    Out(o, "day") << s.day.cashIn << s.day.cashOut << s.day.salesReceipts << s.day.refundReceipts
                  << s.day.cancelledReceipts << int(s.day.open) << s.day.sessionStartedAt;
    const OpenReceipt& r = s.receipt;
    Out(o, "receipt") << KindName(r.kind) << r.lines << r.paid << int(r.totalPrinted)
                      << int(r.lastIsItem) << int(r.lastDiscounted) << r.lastGroup << r.lastAmount;
    Out(o, "receipt_groups").All(r.groups);
    Out(o, "receipt_payments").All(r.payments);
    for (const auto& line : r.articleLines) Out(o, "receipt_article") << line.first << line.second;
    for (const ZRecord& z : s.fiscalMemory) {
        // Named because the line is built over several statements; it ends with the loop body,
        // before the next record starts.
        Out line(o, "z");
        line << z.number << z.date;
        line.All(z.sales).All(z.refunds);
        line << z.cashIn << z.cashOut << z.salesReceipts << z.refundReceipts;
    }
    for (const auto& [number, a] : s.articles)
        Out(o, "article") << number << a.group << a.amount << a.lines << Hex(a.name);
    for (const std::string& line : s.lastReceipt) Out(o, "copy_line") << Hex(line);
    std::string body = o.str();
    char sum[32];
    // ParseState compares the sum as text, so both places must keep the same sixteen padded
    // digits.
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(Fnv1a(body)));
    return body + "checksum " + sum + "\n";
}

// Checks the ending, the checksum and the first line before reading any field, and assigns out
// only when everything has passed.
bool ParseState(const std::string& text, RegisterState& out, std::string& why)
{
    // The checksum line comes last and covers every byte before it.
    if (text.size() < 2 || text.back() != '\n')
        return why = "it does not end in a whole line (cut short?)", false;
    // The search starts before the final line end, so it finds the one that closes the line above.
    // In "a\nchecksum x\n", 13 bytes long, it starts at 11, finds 1 and sets lastStart to 2.
    std::size_t lastStart = text.rfind('\n', text.size() - 2);
    lastStart = lastStart == std::string::npos ? 0 : lastStart + 1;
    const std::string body = text.substr(0, lastStart);
    const std::vector<std::string> last = Words(text.substr(lastStart));
    if (last.size() != 2 || last[0] != "checksum")
        return why = "its last line is not its checksum (cut short?)", false;
    char sum[32];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(Fnv1a(body)));
    if (last[1] != sum) return why = "its checksum does not match its contents", false;
    // The second test wants the line to end right after the text, so "state 12" does not pass for
    // "state 1".
    if (body.compare(0, sizeof kMagic - 1, kMagic) != 0 ||
        (body.size() > sizeof kMagic - 1 && body[sizeof kMagic - 1] != '\n'))
        return why = "it is not a tavro-sim state file of this version", false;

    // Read into a copy: the register takes the state only once all of it
    // has been read.
    RegisterState s = out;
    // The lists are emptied because ParseLine appends to them, and old records would otherwise
    // stay beside those of the file. Other members keep their value from out when no line names
    // them.
    s.cashiers = {};
    s.receipt = OpenReceipt{};
    s.day = DayTotals{};
    s.fiscalMemory.clear();
    s.articles.clear();
    s.lastReceipt.clear();
    std::istringstream in(body);
    std::string line;
    std::getline(in, line); // the first line, checked above
    // Starts at 1 for the line already taken, and blank lines count too, so the number in a
    // message is the line's place in the file.
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        std::string key = words.front();
        words.erase(words.begin());
        std::string reason;
        Fields f(std::move(words), reason);
        if (!ParseLine(key, f, s, reason))
            return why = "line " + std::to_string(number) + " (" + key + "): " + reason, false;
    }
    // What holds together in a register must hold together here.
    if (s.receipt.kind == ReceiptKind::None && s.receipt.lines != 0)
        return why = "lines of a receipt that is not open", false;
    out = std::move(s);
    return true;
}

// Missing lets the caller start a new file, so it is returned only when the path does not exist;
// other failures come back as Damaged with a reason.
StateLoad LoadStateFile(const std::string& path, RegisterState& out, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Opened again with fopen because a failed stream does not say why, while errno here tells
        // a missing file from one that cannot be opened.
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (!probe && errno == ENOENT) return StateLoad::Missing;
        if (probe) std::fclose(probe);
        why = "cannot read it: " + std::string(std::strerror(errno));
        return StateLoad::Damaged;
    }
    std::string text;
    char buf[65536];
    // The last read usually comes up short and fails, yet still delivers bytes, so gcount is
    // tested too: 70000 bytes arrive as 65536 and then 4464.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileSize) return why = "it is far too large", StateLoad::Damaged;
    }
    return ParseState(text, out, why) ? StateLoad::Loaded : StateLoad::Damaged;
}

// Writes everything to a file beside the real one and renames it only once complete, so a failed
// write does not touch the state saved before.
bool SaveStateFile(const std::string& path, const RegisterState& s, std::string& why)
{
    const std::string text = SerializeState(s);
    const std::string temp = path + ".new";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return why = "cannot write " + temp + ": " + std::strerror(errno), false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The call stands before "&& ok" so that flush and close both run after an earlier failure.
    // Buffered data may fail to reach the disk only at this point, so their results count as well.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(temp.c_str());
        return why = "cannot write " + temp, false;
    }
#ifdef _WIN32
    // Moves with replacement asked for, because the plain rename on Windows fails when the target
    // exists.
    if (!MoveFileExA(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        why = "cannot rename " + temp + " to " + path + ": error " + std::to_string(GetLastError());
        std::remove(temp.c_str());
        return false;
    }
#else
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        // The message is built before the temporary file is removed, since that call may change
        // errno.
        why = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
#endif
    return true;
}

} // namespace tavro_sim
