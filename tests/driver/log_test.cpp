// The exchange log: what a line says about an exchange, that no password
// reaches it, and that a log which cannot be written changes nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DriverFixture.h"
#include "TavroLogText.h"

namespace {

// A fresh folder named by VUDADAZA_LOG for the life of the fixture, so the
// switch is on whatever the registry of the test prefix says.
class LoggedDriver : public ::testing::Test {
protected:
    // SetUp only names the folder and does not create it, which lets OffMeansNoFileAtAll check
    // that none appears. The process id and the test's name keep parallel runs and other tests out
    // of it. The driver reads the switch when it is made, so tests make their drivers in the body,
    // after this has run.
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        folder = std::string(temp) + "tavro-log-" + std::to_string(GetCurrentProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        SetEnvironmentVariableA("VUDADAZA_LOG", folder.c_str());
    }
    void TearDown() override
    {
        // A null value removes the variable, so tests that run later in this process do not log
        // into a folder that is about to go.
        SetEnvironmentVariableA("VUDADAZA_LOG", nullptr);
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA((folder + "\\*.log").c_str(), &found);
        // A test that logged nothing has no folder. The search then fails, and so does the
        // RemoveDirectoryA below, whose result is ignored.
        if (search != INVALID_HANDLE_VALUE) {
            do DeleteFileA((folder + "\\" + found.cFileName).c_str());
            while (FindNextFileA(search, &found));
            // RemoveDirectoryA takes only an empty folder, and an open search handle would keep
            // the folder in use, so the files go first, then the handle, then the folder.
            FindClose(search);
        }
        RemoveDirectoryA(folder.c_str());
    }

    // Every line of every file in the folder.
    std::vector<std::string> Lines() const
    {
        // Lines stand in file order within one file, but the files come in the order the search
        // returns them. Tests that index into the result count on a single file.
        std::vector<std::string> lines;
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA((folder + "\\VUDAdaza-*.log").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return lines;
        do {
            // Binary mode keeps the bytes as written: getline splits at the line feed, and the
            // carriage return before it is taken off by hand.
            std::ifstream file(folder + "\\" + found.cFileName, std::ios::binary);
            std::string line;
            while (std::getline(file, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(line);
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return lines;
    }

    std::vector<std::string> Exchanges() const
    {
        std::vector<std::string> out;
        // The spaces around the word pick out the exchange lines. The start, port, OpenPort and
        // ClosePort lines have no such word and drop out.
        for (const std::string& line : Lines())
            if (line.find(" exchange ") != std::string::npos) out.push_back(line);
        return out;
    }

    std::string folder;
    ScriptedPort port;
};

// Sets a DWORD of the user's log key for its lifetime, then puts back what
// was there.
class UserLogValue {
public:
    // Only the pointer to the name is kept for the destructor, so the string must outlive the
    // object; the callers pass literals. A constructor cannot return a failure, so callers ask
    // IsSet().
    UserLogValue(const char* name, DWORD value) : name_(name)
    {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VUDAdaza\\Log", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key_, nullptr) != ERROR_SUCCESS) {
            // A null key tells the destructor that there is nothing to put back or close.
            key_ = nullptr;
            return;
        }
        DWORD type = 0, size = sizeof saved_;
        // The old value must be read before the new one is written below, or there would be
        // nothing to restore.
        hadValue_ = RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&saved_),
                                     &size) == ERROR_SUCCESS;
        set_ = RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof value) == ERROR_SUCCESS;
    }
    // A value that was there is written back; one that was not is deleted again, so that a setting
    // nobody made does not stay behind as a zero.
    ~UserLogValue()
    {
        if (!key_) return;
        if (hadValue_)
            RegSetValueExA(key_, name_, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved_),
                           sizeof saved_);
        else
            RegDeleteValueA(key_, name_);
        RegCloseKey(key_);
    }
    // False both when the key could not be opened and when the value could not be written. Tests
    // assert it first, since otherwise they would run on whatever setting the registry holds.
    bool IsSet() const { return set_; }

private:
    const char* name_;
    HKEY key_ = nullptr;
    DWORD saved_ = 0;
    // Tells a saved 0 apart from no value at all; saved_ is 0 in both cases.
    bool hadValue_ = false;
    bool set_ = false;
};

// A plain substring search. Callers put the neighbouring spaces into the part to pin a whole
// field: " data=**** " matches only if nothing follows the mask.
bool Has(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

} // namespace

TEST(LogText, PasswordBytesAreMaskedInEveryRequestThatCarriesOne)
{
    // Each byte becomes two hex digits, or two asterisks if it is masked, so the length still
    // shows. The command decides the positions: for 0x05 the data 07 03 02 09 01 gives ****02****,
    // hiding the first two and the last two bytes but not the 02 between them.
    struct Case {
        std::uint8_t command;
        Bytes data;
        const char* logged;
    } cases[] = {
        {0x06, {0x07, 0x03, 0x01, 0x02, 0x41, 0x42}, "****01024142"}, // SetCashier
        {0x05, {0x07, 0x03, 0x02, 0x09, 0x01}, "****02****"},         // ChangePassword
        {0x09, {0x37, 0x00}, "****"},                                 // PrintXReport
        {0x0D, {0x37, 0x00}, "****"},                                 // PrintZReport
        {0x07, {0x37, 0x00}, "****"},                                 // PrintArtZReport
        {0x0A, {0x37, 0x00}, "****"},                                 // PrintArtXReport
        {0x11, {0x37, 0x00, 0x01, 0x12, 0x26, 0x31, 0x12, 0x26}, "****011226311226"},
        {0x1A, {0x37, 0x00, 0x01, 0x12, 0x26, 0x31, 0x12, 0x26}, "****011226311226"},
        {0x1F, {0x37, 0x00, 0x01, 0x00, 0x05, 0x00}, "****01000500"},
        {0x19, {0x1E, 0x00, 0x01, 0xD0, 0x07, 0x02}, "****01D00702"}, // SetTaxRates
        {0x12, {0x01, 0x00, 0x00, 0x00}, "01000000"},                 // SaleItem: nothing secret
        {0x09, {0x37}, "**"},                                         // short: no overrun
        {0x00, {}, ""},
    };
    // The last row passes an empty vector, whose data() may be null, with size 0; the result must
    // be an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(c.logged, TavroLogText::MaskedRequest(c.command, c.data.data(), c.data.size()))
            << "command " << int(c.command);
}

// A line that echoes requests hands the request back before the answer:
// its password bytes and checksum must not reach the log that way either.
TEST(LogText, AnEchoedRequestInTheAnswerHasItsPasswordMasked)
{
    // ChangeProgPass 233,166 (digits 9,E and 6,A) with sequence 0x21:
    // request 10 02 21 05 09 0E 08 06 0A AB 10 03; the register's answer
    // 06 10 02 21 05 00 00 00 DA 10 03.
    const Bytes change = {0x09, 0x0E, 0x08, 0x06, 0x0A};
    const Bytes xReport = {0x10, 0x00}; // report password 16: stuffed 10 10
    const Bytes none;
    struct Case {
        const char* what;
        std::uint8_t sequence, command;
        // A reference, so the vectors declared above must live as long as the table.
        const Bytes& data;
        Bytes answer;
        const char* logged;
    } cases[] = {
        {"echo, then the answer",
         0x21,
         0x05,
         change,
         {0x10, 0x02, 0x21, 0x05, 0x09, 0x0E, 0x08, 0x06, 0x0A, 0xAB, 0x10, 0x03,
          0x06, 0x10, 0x02, 0x21, 0x05, 0x00, 0x00, 0x00, 0xDA, 0x10, 0x03},
         "10022105****08******10030610022105000000DA1003"},
        {"echo cut short",
         0x21,
         0x05,
         change,
         {0x06, 0x10, 0x02, 0x21, 0x05, 0x09},
         "0610022105**"},
        {"the answer alone stays as it came",
         0x21,
         0x05,
         change,
         {0x06, 0x10, 0x02, 0x21, 0x05, 0x00, 0x00, 0x00, 0xDA, 0x10, 0x03},
         "0610022105000000DA1003"},
        {"a stuffed password byte, both halves",
         0x22,
         0x09,
         xReport,
         {0x10, 0x02, 0x22, 0x09, 0x10, 0x10, 0x00, 0xC5, 0x10, 0x03},
         "10022209********1003"},
        {"a request without a password",
         0x23,
         0x0E,
         none,
         {0x10, 0x02, 0x23, 0x0E, 0xCF, 0x10, 0x03},
         "1002230ECF1003"},
    };
    for (Case& c : cases) {
        // The request is handed in along with the answer because sequence and command alone do not
        // tell an echo from a real answer: both start 10 02 21 05 here. In the echo 09 0E, 06 0A
        // and the checksum AB are masked. The checksum brings the sum of the frame's bytes to
        // zero, so with the other bytes in view it would give away the sum of the hidden ones.
        EXPECT_EQ(c.logged,
                  TavroLogText::MaskedAnswer(c.sequence, c.command, c.data.data(), c.data.size(),
                                             c.answer.data(), c.answer.size()))
            << c.what;
    }
}

TEST(LogText, NamesOfCommandsAndResults)
{
    EXPECT_STREQ("SaleItem", TavroLogText::CommandName(0x12));
    EXPECT_STREQ("SetBaudRate", TavroLogText::CommandName(0x26));
    EXPECT_STREQ("unknown", TavroLogText::CommandName(0x13));
    EXPECT_STREQ("drOk", TavroLogText::ResultName(drOk));
    EXPECT_STREQ("drLevelTooLow", TavroLogText::ResultName(drLevelTooLow));
    // A number without a name still gives printable text, so a log line can be built from whatever
    // value comes.
    EXPECT_STREQ("dr?", TavroLogText::ResultName(static_cast<TavroDriverResult>(21)));
}

TEST_F(LoggedDriver, AnExchangeLineCarriesTheBytesBothWaysAndTheVerdict)
{
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
    ASSERT_EQ(drOk, driver.OpenPort(3, 9600));
    ScriptedPort::ScriptedAnswer shape;
    shape.status1 = 0x02; // out of paper
    shape.afterLead = {ScriptedPort::SYN};
    port.QueueReply(ScriptedPort::AnswerWith(shape));
    // 0x1010 shows which form is logged. The request's data appears before stuffing, low byte
    // first, as 10100000. The answer appears as it came off the line, so its command byte 0x10
    // stands doubled, as 1010.
    EXPECT_EQ(drStatusFlags, driver.CashIn(0x1010));
    // Closed before the file is read, so that the ClosePort line is there as the fifth.
    driver.ClosePort();

    std::vector<std::string> lines = Lines();
    ASSERT_EQ(5u, lines.size());
    // The file starts with who writes it, then the port says what it is.
    EXPECT_TRUE(Has(lines[0], " COM- 0 start bits=") && Has(lines[0], " program=\"")) << lines[0];
    EXPECT_TRUE(Has(lines[1], " COM3 9600 port COM3 serial 9600")) << lines[1];
    // With the start and port lines dropped, index 0 is OpenPort, 1 the exchange and 2 ClosePort.
    lines.erase(lines.begin(), lines.begin() + 2);
    EXPECT_TRUE(Has(lines[0], " COM3 9600 OpenPort result=drOk")) << lines[0];
    EXPECT_TRUE(Has(lines[2], " COM3 9600 ClosePort result=drOk")) << lines[2];
    const std::string& line = lines[1];
    // The answer as read off the line: ACK, the SYN, then the stuffed frame.
    EXPECT_TRUE(
        Has(line, " exchange cmd=10 name=CashIn seq=0F data=10100000 answer=061610020F1010"))
        << line;
    // The number after ms= is left open, because the system clock measures it.
    EXPECT_TRUE(Has(line, " result=drStatusFlags status=0x02 byte=0x00 extra=0x00 ms=")) << line;
    EXPECT_TRUE(Has(line, " pid=" + std::to_string(GetCurrentProcessId()) +
                              " tid=" + std::to_string(GetCurrentThreadId()) + " "))
        << line;
    // Local time with milliseconds leads.
    ASSERT_GE(line.size(), 24u);
    // The date takes 10 characters, the space 1 and the time 8, so the dot before the milliseconds
    // is at index 19.
    EXPECT_EQ('.', line[19]) << line;
}

TEST_F(LoggedDriver, APasswordNeverReachesTheFile)
{
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
    ASSERT_EQ(drOk, driver.OpenPort(3, 9600));
    port.QueueReply(ScriptedPort::Answer());
    // The password goes out as hex digits, low one first, so 0xA7 becomes 07 0A. After the mask
    // come cashier 02, the name's length 04 and the letters 49 76 61 6E.
    ASSERT_EQ(drOk, driver.SetCashier(2, 0xA7, "Ivan"));
    port.QueueReply(ScriptedPort::Answer());
    // Sent low byte first, as 3B 5C, which is the order searched for below.
    ASSERT_EQ(drOk, driver.PrintXReport(0x5C3B));
    const std::vector<std::string> exchanges = Exchanges();
    ASSERT_EQ(2u, exchanges.size());
    EXPECT_TRUE(Has(exchanges[0], " data=****02044976616E ")) << exchanges[0];
    EXPECT_TRUE(Has(exchanges[1], " data=**** ")) << exchanges[1];
    // The frame's checksum would tell something of the password too: the
    // request frame is not logged at all.
    for (const std::string& line : Lines()) {
        // Both patterns contain a letter, so decimal fields such as the time, pid and tid cannot
        // match them by chance.
        EXPECT_FALSE(Has(line, "070A")) << line;
        EXPECT_FALSE(Has(line, "3B5C")) << line;
    }
}

TEST_F(LoggedDriver, NoAnswerAndRefusedRequestsAreLoggedToo)
{
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
    ASSERT_EQ(drOk, driver.OpenPort(5, 19200));
    EXPECT_EQ(drNoAnswer, driver.Feed()); // the scripted line stays silent
    // A null pointer with a length of 3 is refused before anything is sent, yet it still leaves a
    // line. Its data=- differs from the empty data= of a command such as Feed that has no data.
    EXPECT_EQ(drBadParameter, driver.SendCommand(0x0E, nullptr, 3));
    const std::vector<std::string> exchanges = Exchanges();
    ASSERT_EQ(2u, exchanges.size());
    EXPECT_TRUE(Has(exchanges[0], " COM5 19200 exchange cmd=0E name=Feed")) << exchanges[0];
    EXPECT_TRUE(Has(exchanges[0], " answer= result=drNoAnswer ")) << exchanges[0];
    EXPECT_TRUE(Has(exchanges[1], " data=- answer= result=drBadParameter ")) << exchanges[1];
}

TEST_F(LoggedDriver, AFolderThatCannotBeWrittenChangesNoResult)
{
    // A folder "inside" a file can be neither created nor written.
    const std::string file = folder + ".file";
    // The temporary stream closes at the end of this statement, so the file exists on disk before
    // a path through it is used.
    std::ofstream(file) << "x";
    // Replaces the folder named by SetUp, and must come before the driver is made, because the
    // driver reads the switch then.
    SetEnvironmentVariableA("VUDADAZA_LOG", (file + "\\log").c_str());
    {
        TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
        ASSERT_EQ(drOk, driver.OpenPort(3, 9600));
        port.QueueReply(ScriptedPort::Answer());
        EXPECT_EQ(drOk, driver.Feed());
        EXPECT_EQ(drOk, driver.ClosePort());
    }
    // The file lies beside the fixture's folder, not in it, so TearDown would not delete it.
    DeleteFileA(file.c_str());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((file + "\\log").c_str()));
}

TEST_F(LoggedDriver, OffMeansNoFileAtAll)
{
    // With the variable gone the registry decides, which is why the user key is set next and only
    // then the driver made.
    SetEnvironmentVariableA("VUDADAZA_LOG", nullptr);
    // The prefix's registry might have it on: a user key saying off decides.
    const UserLogValue off("Enabled", 0);
    ASSERT_TRUE(off.IsSet());
    {
        TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
        EXPECT_FALSE(driver.IsLogOn());
        ASSERT_EQ(drOk, driver.OpenPort(3, 9600));
        port.QueueReply(ScriptedPort::Answer());
        EXPECT_EQ(drOk, driver.Feed());
    }
    // The folder itself must be absent, not merely empty.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.c_str()));
}

TEST_F(LoggedDriver, AFullFileIsFollowedByTheNextPartOfTheDay)
{
    // Only the size comes from the registry here; the folder is still the one the variable names.
    // The object must outlive the driver below.
    const UserLogValue small("MaxSizeKB", 16); // the smallest size taken
    ASSERT_TRUE(small.IsSet());
    // About 60 KB in parts of at most 16 KB makes 3.75, so at least four files are expected below.
    constexpr int kExchanges = 400; // about 60 KB of lines
    {
        ScriptedPort own;
        // A responder answers each request, where a queued reply would serve just one.
        own.SetResponder([](const ScriptedPort::Request&) { return ScriptedPort::Answer(); });
        TTavroDriver driver(own, TavroSystemClock(), TavroSystemLogFile());
        ASSERT_EQ(drOk, driver.OpenPort(3, 9600));
        for (int i = 0; i < kExchanges; ++i) ASSERT_EQ(drOk, driver.Feed());
    }
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\VUDAdaza-*.log").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    do {
        names.push_back(found.cFileName);
        EXPECT_LE(found.nFileSizeLow, 16u * 1024u) << found.cFileName;
        // The size is split over two fields, so the check on the low half means something only if
        // the high half is zero.
        EXPECT_EQ(0u, found.nFileSizeHigh);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    ASSERT_GE(names.size(), 4u);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char day[16];
    // The first part of a day bears the local date alone, and the later ones add a number starting
    // at 2: .log, .2.log, .3.log.
    std::snprintf(day, sizeof day, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    for (const char* part : {".log", ".2.log", ".3.log", ".4.log"}) {
        const std::string name = std::string("VUDAdaza-") + day + part;
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), name)) << name;
        // Every part starts by saying who writes it.
        std::ifstream file(folder + "\\" + name, std::ios::binary);
        std::string first;
        std::getline(file, first);
        EXPECT_TRUE(Has(first, " start bits=")) << name << ": " << first;
    }
    // Counted over the parts together, so a part that was overwritten or a line dropped at a
    // change of file would show.
    EXPECT_EQ(static_cast<std::size_t>(kExchanges), Exchanges().size()); // nothing lost
}

TEST_F(LoggedDriver, ThreadsWriteWholeLines)
{
    constexpr int kThreads = 4;
    constexpr int kExchanges = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The number is captured by value, because the loop changes t while the thread may not
        // have started yet.
        threads.emplace_back([t] {
            // Each thread has its own port and driver, so the log file is what they share.
            ScriptedPort own;
            own.SetResponder([](const ScriptedPort::Request&) { return ScriptedPort::Answer(); });
            TTavroDriver driver(own, TavroSystemClock(), TavroSystemLogFile());
            driver.OpenPort(static_cast<std::uint8_t>(10 + t), 9600);
            for (int i = 0; i < kExchanges; ++i) driver.Feed();
        });
    }
    // The file is read only after the threads have ended; earlier, the count of 4 * 50 = 200 could
    // fall short.
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> exchanges = Exchanges();
    EXPECT_EQ(static_cast<std::size_t>(kThreads * kExchanges), exchanges.size());
    for (const std::string& line : exchanges) {
        // Exactly one header and one verdict: no line runs into another.
        EXPECT_EQ(line.find(" pid="), line.rfind(" pid=")) << line;
        EXPECT_TRUE(Has(line, " name=Feed ") && Has(line, " result=drOk ")) << line;
    }
}

// One of the writers of ProcessesWriteWholeLinesAndLoseNone, in a process of
// its own; it does nothing when run with the rest of the suite.
TEST(LogChild, WritesItsShare)
{
    char lines[16] = {};
    // The call returns 0 when the variable is not set, which is how an ordinary run of the suite
    // comes to skip this test.
    if (!GetEnvironmentVariableA("TAVRO_LOG_CHILD_LINES", lines, sizeof lines))
        GTEST_SKIP() << "run by ProcessesWriteWholeLinesAndLoseNone";
    ScriptedPort own;
    own.SetResponder([](const ScriptedPort::Request&) { return ScriptedPort::Answer(); });
    // The folder comes from VUDADAZA_LOG, inherited from the parent process. For that reason this
    // is a plain TEST: the LoggedDriver fixture would name a folder of its own and clear it away
    // afterwards.
    TTavroDriver driver(own, TavroSystemClock(), TavroSystemLogFile());
    driver.OpenPort(7, 9600);
    for (int i = std::atoi(lines); i > 0; --i) driver.Feed();
}

TEST_F(LoggedDriver, ProcessesWriteWholeLinesAndLoseNone)
{
    constexpr int kProcesses = 3;
    constexpr int kExchanges = 2000;
    char self[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
    // Set in this process's own environment, which the children inherit because CreateProcessA is
    // given no environment block.
    SetEnvironmentVariableA("TAVRO_LOG_CHILD_LINES", std::to_string(kExchanges).c_str());
    std::vector<HANDLE> children;
    for (int i = 0; i < kProcesses; ++i) {
        // The quotes keep a path with spaces in one piece. The string is not const because
        // CreateProcessA takes a writable command line.
        std::string command =
            std::string("\"") + self + "\" --gtest_brief=1 --gtest_filter=LogChild.WritesItsShare";
        STARTUPINFOA startup;
        ZeroMemory(&startup, sizeof startup);
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child;
        if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &child)) {
            // Closing the thread handle does not stop the child. The process handle is kept for
            // the wait, and while it is open Windows does not give the child's id to another
            // process.
            CloseHandle(child.hThread);
            children.push_back(child.hProcess);
        }
    }
    // Cleared before the assertion below, which may leave the test early; the children already
    // have their own copies.
    SetEnvironmentVariableA("TAVRO_LOG_CHILD_LINES", nullptr);
    ASSERT_EQ(children.size(), static_cast<std::size_t>(kProcesses));
    // Waits until the children have all ended, for at most two minutes.
    const DWORD waited =
        WaitForMultipleObjects(static_cast<DWORD>(children.size()), children.data(), TRUE, 120000);
    // Closed before the result is checked, so a timeout does not leak the handles.
    for (HANDLE child : children) CloseHandle(child);
    ASSERT_NE(waited, WAIT_TIMEOUT);

    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    // The file starts with the program, its bitness and the version.
    EXPECT_TRUE(Has(lines.front(), " start bits=")) << lines.front();
    // Keyed by the text " pid=" and the number. This process makes no driver here, so the keys are
    // those of the children.
    std::map<std::string, int> exchangesOf, startsOf;
    for (const std::string& line : lines) {
        // Exactly one header a line: no line runs into another.
        ASSERT_EQ(line.find(" pid="), line.rfind(" pid=")) << line;
        const std::size_t at = line.find(" pid=");
        // Needed beside the check above, which also holds for a line with no header: both searches
        // then return npos.
        ASSERT_NE(at, std::string::npos) << line;
        // The search for the closing space starts at + 1, past the space that opens the match.
        const std::string pid = line.substr(at, line.find(' ', at + 1) - at);
        if (Has(line, " exchange ")) {
            EXPECT_TRUE(Has(line, " name=Feed ") && Has(line, " ms=")) << line;
            ++exchangesOf[pid];
        } else if (Has(line, " start bits=")) {
            EXPECT_TRUE(Has(line, " version=") && Has(line, "driver_test")) << line;
            ++startsOf[pid];
        }
    }
    ASSERT_EQ(exchangesOf.size(), static_cast<std::size_t>(kProcesses));
    for (const auto& each : exchangesOf) {
        EXPECT_EQ(each.second, kExchanges) << each.first; // none lost
        // Holds while the lines fit in one file: a further part would begin with another start
        // line and raise some child's count to 2. Keep that in mind when raising kExchanges.
        EXPECT_EQ(startsOf[each.first], 1) << each.first;
    }
}
