// The machine's serial devices as the finder lists them.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TavroSerialDevices.h"

namespace {

// Whatever devices this machine has (a build machine may have none): each
// one listed is a character device that exists, and a USB one says who
// made it.
TEST(SerialDevices, AreTheSystemsOwnCharacterDevices)
{
    std::vector<TavroSerialDevice> devices;
    std::string why;
    ASSERT_TRUE(ListTavroSerialDevices(devices, why)) << why;
    for (const TavroSerialDevice& d : devices) {
        struct stat st {};
        ASSERT_EQ(::stat(d.path.c_str(), &st), 0) << d.path;
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << d.path;
        if (d.usb) {
            EXPECT_NE(d.vendorId, 0) << d.path;
        }
    }
}

} // namespace
