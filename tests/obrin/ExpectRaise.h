/*
 * Runs a callable and turns its outcome into a gtest AssertionResult, so that a mismatch prints
 * the texts that were raised instead of a bare false. The two macros wrap their statement in a
 * by-reference lambda and fix the expected check kind.
 */
#pragma once
// Asserts that a callable raises Obrin::Exception with the given texts.

#include <Obrin/Exception.h>

#include <gtest/gtest.h>

#include <string>

namespace {

template <class Operation>
::testing::AssertionResult RaisesCheck(Operation operation, const char* check, const char* function,
                                       const char* condition)
{
    try {
        operation();
    } catch (const Obrin::Exception& e) {
        // Going through std::string makes == compare characters; on plain char pointers it would
        // compare addresses.
        if (std::string(e.Check) == check && std::string(e.Function) == function &&
            std::string(e.Condition) == condition)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "raised " << e.Check << " / " << e.Function << " / " << e.Condition;
    } catch (...) {
        return ::testing::AssertionFailure() << "raised something other than Obrin::Exception";
    }
    // Reached only when the operation returned normally.
    return ::testing::AssertionFailure() << "raised nothing";
}

} // namespace

#define EXPECT_CHECKC(function, condition, statement)                                              \
    EXPECT_TRUE(RaisesCheck([&] { statement; }, "CHECKC", function, condition))
#define EXPECT_THROW_TEXT(function, condition, statement)                                          \
    EXPECT_TRUE(RaisesCheck([&] { statement; }, "THROW", function, condition))
