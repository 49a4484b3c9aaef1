#pragma once
// Runs `action` and expects it to fail an Obrin check with the given texts:
// the check's kind ("CHECKC" unless named), the function and the condition.

#include <Obrin/Exception.h>

#include <gtest/gtest.h>

#include <string>

template <class Action>
::testing::AssertionResult FailsCheck(Action action, const char* function, const char* condition,
                                      const char* check = "CHECKC")
{
    try {
        action();
    } catch (const Obrin::Exception& e) {
        if (std::string(e.Check) == check && std::string(e.Function) == function &&
            std::string(e.Condition) == condition)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "raised " << e.Check << " / " << e.Function << " / " << e.Condition;
    } catch (...) {
        return ::testing::AssertionFailure() << "raised something else";
    }
    return ::testing::AssertionFailure() << "did not raise";
}

#define EXPECT_CHECKC(function, condition, statement)                                              \
    EXPECT_TRUE(FailsCheck([&] { statement; }, function, condition, "CHECKC"))
#define EXPECT_THROW_TEXT(function, condition, statement)                                          \
    EXPECT_TRUE(FailsCheck([&] { statement; }, function, condition, "THROW"))
