// The register's memory in a file: what a restart brings back, what a
// damaged file gives (a refusal, never half a state), and that a write
// replaces the file as a whole.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "register_fixture.h"
#include "state_file.h"

namespace tavro_sim {

namespace {

std::string TempPath(const std::string& name)
{
    const char* dir = std::getenv("TMPDIR");
#ifdef _WIN32
    if (!dir) dir = std::getenv("TEMP");
#endif
    std::string base = dir ? dir : "/tmp";
    return base + "/tavro-state-" + name + "-" + std::to_string(std::rand());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace

class StateFileTest : public RegisterTest {
protected:
    // A register that has lived: cashier, tax table, texts, a closed
    // receipt, cash, a Z report, articles and a receipt open with a
    // discount, on a clock moved on.
    void Live()
    {
        Bytes cashier = Counted(3, "Ольга"); // password 0, cashier 3
        cashier.insert(cashier.begin(), 2, 0);
        Ok(0x06, cashier);
        Ok(0x19, Bytes{0, 0, 2, 0xD0, 0x07, 0xE8, 0x03, 0x02});
        Ok(0x17, Counted(0, "МАГАЗИН"));
        Ok(0x10, Sum(50000));
        Ok(0x12, ItemData(2, 0, 4590, 0, "Хлеб", 101));
        Ok(0x14, PaymentData(3, 10000));
        Ok(0x0D, Bytes{0, 0});
        reg->ShiftClock(3600);
        Ok(0x12, ItemData(1, 0, 8990, 1, "Молоко", 102));
        Ok(0x23, Bytes{0, 0xE8, 0x03, 0, 0x80, 0}); // 10 % off the line
    }

    // A second register started from that text, as a restart makes it.
    std::unique_ptr<Register> Restarted(const std::string& text)
    {
        auto other = std::make_unique<Register>(settings, tape, [this] { return now; });
        std::string why;
        EXPECT_TRUE(ParseState(text, other->State(), why)) << why;
        return other;
    }
};

TEST_F(StateFileTest, RoundTripBringsBackEverythingTheRegisterKeeps)
{
    Live();
    const std::string text = SerializeState(reg->State());
    auto back = Restarted(text);
    EXPECT_EQ(back->Describe(), reg->Describe());
    EXPECT_EQ(SerializeState(back->State()), text) << "a second round trip changes nothing";
    const RegisterState& s = back->State();
    EXPECT_EQ(s.cashiers[3].name, "Ольга");
    EXPECT_EQ(s.header, "МАГАЗИН");
    EXPECT_EQ(s.fiscalMemory.size(), 1u);
    EXPECT_EQ(s.articles.size(), 2u);
    EXPECT_EQ(s.clockOffset, 3600);
    EXPECT_EQ(s.receipt.kind, ReceiptKind::Sales);
    EXPECT_EQ(s.receipt.lines, 2);
    EXPECT_TRUE(s.receipt.lastDiscounted);
    EXPECT_FALSE(s.lastReceipt.empty()) << "the last receipt can still be copied";

    // The restarted register carries on where the first stopped: the open
    // receipt is paid and gets the next number, and can be copied.
    back->Resumed();
    back->Handle(0x14, PaymentData(3, 0, true));
    EXPECT_EQ(back->Handle(0x1E, {}).error, 0) << "a copy of the receipt paid after the restart";
    EXPECT_EQ(back->State().lastSalesNumber, 2);
    EXPECT_EQ(back->State().day.sales[1], 8990 - 899);
    EXPECT_EQ(back->State().cash, 50000 + 9180 + 8091);
}

struct Damage {
    const char* name;
    // Changes the good text into a damaged one.
    std::string (*make)(const std::string& good);
    const char* reason; // part of the message
};

// Recomputes the checksum so that the damage inside is what is found.
std::string Resealed(const std::string& body)
{
    // The checksum is FNV-1a of the body, as the writer makes it.
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : body) h = (h ^ c) * 1099511628211ULL;
    char sum[32];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(h));
    return body + "checksum " + sum + "\n";
}

std::string BodyOf(const std::string& good)
{
    return good.substr(0, good.rfind("checksum "));
}

std::string Replaced(const std::string& good, const std::string& from, const std::string& to)
{
    std::string body = BodyOf(good);
    auto at = body.find(from);
    if (at == std::string::npos) return "no such text: " + from;
    return Resealed(body.replace(at, from.size(), to));
}

class DamagedStateFiles : public StateFileTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStateFiles, AreRefusedAndNothingIsTaken)
{
    Live();
    const std::string good = SerializeState(reg->State());
    const std::string bad = GetParam().make(good);
    ASSERT_NE(bad, good);
    RegisterState target;
    target.cash = 777;
    std::string why;
    EXPECT_FALSE(ParseState(bad, target, why));
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
    EXPECT_EQ(target.cash, 777) << "nothing of a damaged file reaches the register";
    EXPECT_TRUE(target.fiscalMemory.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedStateFiles,
    ::testing::Values(
        Damage{"Empty", [](const std::string&) { return std::string(); }, "cut short"},
        Damage{"CutInHalf", [](const std::string& g) { return g.substr(0, g.size() / 2); },
               "cut short"},
        Damage{"CutBeforeTheChecksum", [](const std::string& g) { return BodyOf(g); },
               "not its checksum"},
        Damage{"OneByteChanged",
               [](const std::string& g) {
                   std::string t = g;
                   t[t.find("cash ") + 5] ^= 1;
                   return t;
               },
               "checksum does not match"},
        Damage{"OtherFile", [](const std::string&) { return Resealed("[section]\nkey=1\n"); },
               "not a tavro-sim state file"},
        Damage{"UnknownKey", [](const std::string& g) { return Replaced(g, "cash ", "kash "); },
               "unknown key"},
        Damage{"CashNegative", [](const std::string& g) { return Replaced(g, "cash ", "cash -"); },
               "not a number"},
        Damage{"NumberWithLetters",
               [](const std::string& g) {
                   return Replaced(g, "clock_offset 3600", "clock_offset 36x");
               },
               "not a number"},
        Damage{"NumberTooLarge",
               [](const std::string& g) {
                   return Replaced(g, "clock_offset 3600", "clock_offset 99999999999999999999999");
               },
               "not a number"},
        Damage{"MissingValue",
               [](const std::string& g) { return Replaced(g, "numbers 1 0 2 ", "numbers 1 0 "); },
               "wants 4 values"},
        Damage{"ReceiptKindUnknown",
               [](const std::string& g) { return Replaced(g, "receipt sales", "receipt open"); },
               "unknown receipt kind"},
        Damage{"CashierNumberZero",
               [](const std::string& g) { return Replaced(g, "cashier 1 ", "cashier 0 "); },
               "not a number"},
        Damage{"TextNotHex",
               [](const std::string& g) { return Replaced(g, "header d0", "header zz"); },
               "not hexadecimal"},
        Damage{"TextOddLength",
               [](const std::string& g) { return Replaced(g, "header d0", "header d"); },
               "not a text"},
        Damage{"LinesWithoutReceipt",
               [](const std::string& g) { return Replaced(g, "receipt sales", "receipt none"); },
               "not open"},
        Damage{"BaudUnsupported",
               [](const std::string& g) { return Replaced(g, "baud 9600", "baud 1234"); },
               "unsupported line speed"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(StateFileTest, SaveReplacesTheFileWholeAndLoadReadsItBack)
{
    const std::string path = TempPath("save");
    std::remove(path.c_str()); // left by a run that failed half-way
    std::remove((path + ".new").c_str());
    std::string why;
    RegisterState loaded;
    EXPECT_EQ(LoadStateFile(path, loaded, why), StateLoad::Missing);

    Live();
    ASSERT_TRUE(SaveStateFile(path, reg->State(), why)) << why;
    const std::string first = ReadFile(path);
    Ok(0x0F); // the open receipt cancelled
    ASSERT_TRUE(SaveStateFile(path, reg->State(), why)) << why;
    const std::string second = ReadFile(path);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, SerializeState(reg->State())) << "the new state, not a mixture";
    std::FILE* temp = std::fopen((path + ".new").c_str(), "rb");
    EXPECT_EQ(temp, nullptr) << "no temporary file is left beside it";
    if (temp) std::fclose(temp);

    ASSERT_EQ(LoadStateFile(path, loaded, why), StateLoad::Loaded) << why;
    EXPECT_EQ(loaded.receipt.kind, ReceiptKind::None);
    EXPECT_EQ(loaded.day.cancelledReceipts, 1);

    // A write killed half-way leaves only its temporary file: the state
    // read is the last whole one.
    WriteFile(path + ".new", first.substr(0, first.size() / 2));
    ASSERT_EQ(LoadStateFile(path, loaded, why), StateLoad::Loaded) << why;
    EXPECT_EQ(SerializeState(loaded), second);
    ASSERT_TRUE(SaveStateFile(path, reg->State(), why))
        << why << ": a stale temporary file is replaced";

    WriteFile(path, second.substr(0, second.size() - 3));
    EXPECT_EQ(LoadStateFile(path, loaded, why), StateLoad::Damaged);
    std::remove(path.c_str());
    std::remove((path + ".new").c_str());
}

} // namespace tavro_sim
