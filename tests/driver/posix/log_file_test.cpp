// The exchange log's switch and files on a POSIX system.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TavroPosixLog.h"

namespace {

// Checks which log settings come out of the environment and the conf files, and how Append spreads
// lines over part files when two processes write at once. Folder empties and creates a place named
// after the process, so parallel runs do not meet. TodaysPart rebuilds the file name of a part,
// and Read gives empty text for a part that does not exist, which is how the parts are counted.
// The forked child only writes; the parent writes too and reads the parts once the child has
// ended.
std::string Folder(const std::string& name)
{
    const std::string dir = ::testing::TempDir() + name + "-" + std::to_string(::getpid());
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first part carries no number and later ones do: part 1 ends in the day and ".log", part 2 in
// the day and ".2.log". The day is taken in local time.
std::string TodaysPart(const std::string& folder, int part)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    return folder + "/VUDAdaza-" + day + (part > 1 ? "." + std::to_string(part) : "") + ".log";
}

TEST(PosixLogSwitch, TheEnvironmentThenTheFirstFileThatExistsDecides)
{
    const std::string dir = Folder("tavro-logconf");
    const std::string user = dir + "/user.conf", machine = dir + "/machine.conf";
    std::ofstream(machine)
        << "# every user\nEnabled = 1\nFolder = /var/log/tavro\nMaxSizeKB = 64\n";
    const struct {
        const char* what;
        const char* userFile; // nullptr: no user file
        const char* environment;
        bool enabled;
        const char* folder;
        // MaxSizeKB turned into bytes: 64 gives 65536, 1 is raised to 16384, and a missing or
        // unreadable number gives 10240 KB. With the environment variable set, the machine file's
        // 64 is not used either.
        std::uint32_t maxBytes;
    } cases[] = {
        {"the machine's switch", nullptr, nullptr, true, "/var/log/tavro", 64 * 1024},
        {"the user's file keeps it off", "Enabled = 0\n", nullptr, false, "", 0},
        {"the user's own folder and size", "Enabled=1\nFolder=/tmp/mine  # here\nMaxSizeKB=1\n",
         nullptr, true, "/tmp/mine", 16 * 1024},
        {"one run into a folder", "Enabled = 0\n", "/tmp/run", true, "/tmp/run", 10240 * 1024},
        {"a size that is no number", "Enabled = 1\nFolder = /x\nMaxSizeKB = lots\n", nullptr, true,
         "/x", 10240 * 1024},
    };
    for (const auto& c : cases) {
        // Without this, an "Enabled = 0" from an earlier case would stay in force for a case that
        // wants no user file.
        std::remove(user.c_str());
        if (c.userFile) {
            std::ofstream(user) << c.userFile;
        }
        if (c.environment)
            ::setenv("VUDADAZA_LOG", c.environment, 1);
        else
            ::unsetenv("VUDADAZA_LOG");
        // The order of the list is the order of precedence, and the first existing file decides
        // alone: a user file with 0 is not overruled by the machine's 1.
        const TavroLogSettings s = ReadTavroPosixLogSettings({user, machine});
        EXPECT_EQ(s.enabled, c.enabled) << c.what;
        EXPECT_EQ(s.folder, c.folder) << c.what;
        // The size is compared only for an enabled log, so the 0 in the switched-off case is not
        // an expectation.
        if (c.enabled) {
            EXPECT_EQ(s.maxBytes, c.maxBytes) << c.what;
        }
    }
    ::unsetenv("VUDADAZA_LOG");
}

// Lines of two processes never mix; a part that is full is followed by the
// next; each process says who it is once in each part it writes to.
TEST(PosixLogFile, WholeLinesFromTwoProcessesAndTheNextPartWhenFull)
{
    const std::string dir = Folder("tavro-logparts") + "/a/b"; // folders made on the way
    constexpr int kLines = 400;
    const std::string body(60, 'x');
    // From here two processes run the same loop, and only the letter in "who" tells their lines
    // apart.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const char who = child == 0 ? 'c' : 'p';
    for (int i = 0; i < kLines; ++i)
        TavroPosixLogFile().Append(dir, 16 * 1024, std::string(1, who) + body,
                                   [who] { return std::string("start ") + who; });
    // _Exit leaves without flushing buffers inherited from the parent and without running the rest
    // of the test program a second time.
    if (child == 0) std::_Exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    int lines = 0, starts = 0, parts = 0;
    for (int part = 1; part < 20; ++part) {
        const std::string text = Read(TodaysPart(dir, part));
        if (text.empty()) break;
        ++parts;
        // The limit covers the start lines too, not only the exchange lines.
        EXPECT_LE(text.size(), 16u * 1024u) << "part " << part;
        std::istringstream in(text);
        std::string line;
        // Reset for each part, so a process that moves on to the next part has to introduce itself
        // there again.
        bool startOfP = false, startOfC = false;
        while (std::getline(in, line)) {
            if (line == "start p" || line == "start c") {
                ++starts;
                (line == "start p" ? startOfP : startOfC) = true;
                continue;
            }
            // A whole line is one letter and 60 x characters, 61 in all; two lines run together or
            // a broken one would have another length.
            ASSERT_EQ(line.size(), body.size() + 1) << "a torn line in part " << part;
            EXPECT_TRUE(line[0] == 'p' || line[0] == 'c');
            EXPECT_TRUE(line[0] == 'p' ? startOfP : startOfC) << "a line before its start line";
            ++lines;
        }
    }
    EXPECT_EQ(lines, 2 * kLines);
    // The lines alone take 49600 bytes and three full parts hold 49152, so the bound leaves room.
    EXPECT_GE(parts, 3); // 800 lines of 62 bytes do not fit 16 KB twice
    EXPECT_LE(starts, 2 * parts);
}

} // namespace
