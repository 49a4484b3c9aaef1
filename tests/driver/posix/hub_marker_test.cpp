// The register hub's mark on a line: held while its owner lives, by
// whatever name the line is reached, and gone with it.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "TavroPosixHubMarker.h"
#include "UniquePosix.h"

namespace {

// Marks lines as a register hub would and then asks whether they are held. The mark is the
// descriptor that MarkTavroHubLine returns: TavroHubHoldsLine reports the line as held while that
// descriptor is open, and leaving its scope gives the line up. The tests reach lines by device
// path, by symbolic link, by network address and by a port number from ports.conf. If openpty
// fails, a Pty keeps an empty path, which has to be checked before the path is used.
struct Pty {
    UniqueFd master, slave;
    std::string path;
    Pty()
    {
        int m = -1, s = -1;
        char name[128] = {};
        if (::openpty(&m, &s, name, nullptr, nullptr) == 0) {
            master.reset(m);
            slave.reset(s);
            path = name;
        }
    }
};

// Uses EXPECT because ASSERT cannot return from a function with a result; a text that does not
// parse fails the test but still gives back a line.
TavroLineName Named(const std::string& text)
{
    TavroLineName line;
    std::string why;
    EXPECT_TRUE(ParseTavroLineName(text, line, why)) << text << ": " << why;
    return line;
}

TEST(TavroHubMarker, HeldWhileItsOwnerLivesByAnyNameOfTheLine)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    char folder[] = "/tmp/tavro-marker-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/by-id";
    ASSERT_EQ(::symlink(pty.path.c_str(), link.c_str()), 0);

    const TavroLineName device = Named(pty.path);
    // Asked before marking, so the true answers below come from the mark and not from the pty
    // being open.
    EXPECT_FALSE(TavroHubHoldsLine(device));
    {
        std::string why;
        UniqueFd mark = MarkTavroHubLine(device, why);
        ASSERT_TRUE(mark) << why;
        EXPECT_TRUE(TavroHubHoldsLine(device));
        EXPECT_TRUE(TavroHubHoldsLine(Named(link))) << "a link names the same device";
        // A second hub on the same line is told who has it.
        UniqueFd second = MarkTavroHubLine(Named(link), why);
        EXPECT_FALSE(second);
        EXPECT_NE(why.find("another register hub"), std::string::npos) << why;
        // Asking does not take the mark away.
        EXPECT_TRUE(TavroHubHoldsLine(device));
    }
    EXPECT_FALSE(TavroHubHoldsLine(device)) << "the mark outlived its owner";
    ::unlink(link.c_str());
    ::rmdir(folder);
}

TEST(TavroHubMarker, NamesAddressesWithoutCaseAndLongNamesApart)
{
    // Only letter case is ignored; the port number stays part of the name, so 4001 and 4002 remain
    // two lines.
    EXPECT_EQ(TavroHubMarkerName(Named("Till.Local:4001")),
              TavroHubMarkerName(Named("till.local:4001")));
    EXPECT_NE(TavroHubMarkerName(Named("till.local:4001")),
              TavroHubMarkerName(Named("till.local:4002")));
    // Names past the socket address's room are cut, and told apart.
    const std::string a = "/dev/" + std::string(150, 'a') + "1";
    // Both names have 156 characters and differ only in the last, so simply cutting them at 107
    // would make them equal.
    const std::string b = "/dev/" + std::string(150, 'a') + "2";
    EXPECT_LE(TavroHubMarkerName(Named(a)).size(), 107u);
    EXPECT_NE(TavroHubMarkerName(Named(a)), TavroHubMarkerName(Named(b)));

    std::string why;
    // No server is started at this address: marking a network line does not need a connection to
    // it.
    UniqueFd mark = MarkTavroHubLine(Named("127.0.0.1:4001"), why);
    ASSERT_TRUE(mark) << why;
    EXPECT_TRUE(TavroHubHoldsLine(Named("127.0.0.1:4001")));
    EXPECT_FALSE(TavroHubHoldsLine(Named("127.0.0.1:4002")));
}

TEST(TavroHubMarker, APortNumberIsTheLineItsPortsFileNames)
{
    char folder[] = "/tmp/tavro-marker-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string config = std::string(folder) + "/tavro";
    ASSERT_EQ(::mkdir(config.c_str(), 0755), 0);
    std::ofstream(config + "/ports.conf") << "COM7 = 127.0.0.1:4107\n";
    const char* before = std::getenv("XDG_CONFIG_HOME");
    // The text is copied because setenv may invalidate the pointer from getenv; afterwards the
    // pointer serves only to tell whether the variable was set.
    const std::string saved = before ? before : "";
    ::setenv("XDG_CONFIG_HOME", folder, 1);

    EXPECT_FALSE(TavroHubHoldsPort(7));
    std::string why;
    UniqueFd mark = MarkTavroHubLine(Named("127.0.0.1:4107"), why);
    ASSERT_TRUE(mark) << why;
    // The mark was made by address and the question is asked by number, so the answer depends on
    // ports.conf leading COM7 to the same line.
    EXPECT_TRUE(TavroHubHoldsPort(7));
    EXPECT_FALSE(TavroHubHoldsPort(8)) << "COM8 is mapped to nothing";
    TavroLineName line;
    EXPECT_FALSE(TavroLineOfPort(8, line, why));
    EXPECT_NE(why.find("COM8"), std::string::npos) << why;

    // An unset variable and an empty one are different states, so each is put back as it was.
    if (before)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    // rmdir removes only empty folders, so the file goes first and the outer folder last.
    std::remove((config + "/ports.conf").c_str());
    ::rmdir(config.c_str());
    ::rmdir(folder);
}

} // namespace
