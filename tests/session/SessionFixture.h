#pragma once
// A register session on a register behind the port seam (the scripted fake
// or the simulator's), opened on port 1.

#include <gtest/gtest.h>

#include "FakeRegisterPort.h"
#include "RegisterSession.h"
#include "SimRegisterPort.h"

template <class Port>
class SessionOn : public ::testing::Test {
protected:
    Port port;
    Tavro::RegisterSession printer{port};

    // Opens on port 1 and forgets the requests of the opening.
    void OpenPrinter()
    {
        ASSERT_TRUE(printer.Open(1).Succeeded());
        port.ClearRequests();
    }

    long Code() const { return printer.ErrorCode(); }
};

using SessionTest = SessionOn<FakeRegisterPort>;
