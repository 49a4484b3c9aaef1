#pragma once
// A fiscal printer object on a register behind the port seam (the scripted
// fake or the simulator's), and small readers of its error state.

#include <gtest/gtest.h>

#include <string>

#include "FakeRegisterPort.h"
#include "SimRegisterPort.h"
#include "FiscalPrinterImpl.h"
#include "UniqueBstr.h"

inline UniqueBstr Text(const wchar_t* text)
{
    return UniqueBstr::FromWide(text);
}

inline std::wstring Wide(BSTR text)
{
    return text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
}

template <class Port>
class PrinterOn : public ::testing::Test {
protected:
    Port port;
    TFiscalPrinterImpl printer{port};

    // Opens on COM1 and forgets the requests of the opening.
    void OpenPrinter()
    {
        ASSERT_EQ(printer.Open(1), S_OK);
        port.ClearRequests();
    }

    long Code()
    {
        long code = -1;
        EXPECT_EQ(printer.get_ErrorCode(&code), S_OK);
        return code;
    }

    std::wstring Message()
    {
        UniqueBstr message;
        EXPECT_EQ(printer.get_ErrorMessage(message.put()), S_OK);
        return Wide(message.get());
    }
};

// On the scripted fake register.
class PrinterTest : public PrinterOn<FakeRegisterPort> {
protected:
    void OpenAtLevel0()
    {
        port.status.withVersion = false;
        OpenPrinter();
    }
};

// On the simulator's register.
using SimPrinterTest = PrinterOn<SimRegisterPort>;
