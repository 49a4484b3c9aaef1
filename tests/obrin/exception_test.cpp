/*
 * Checks what the OBRIN macros and Exception::Raise hand to a catcher, namely the kind of check,
 * the function name and the condition text, and uses a shared counter to see how often a condition
 * is evaluated.
 */
#include "exception_expect.h"

#include <Obrin/Exception.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

int calls = 0;
bool CountedFalse()
{
    ++calls;
    return false;
}

TEST(Exception, CheckRaisesWithConditionSpelledAsWritten)
{
    const unsigned long at = 4, count = 3;
    EXPECT_TRUE(FailsCheck([&] { OBRIN_CHECKC("AnsiString::Truncate", at<=count); },
                           "AnsiString::Truncate", "at<=count"));
    EXPECT_NO_THROW(OBRIN_CHECKC("AnsiString::Truncate", count<=at));
}

TEST(Exception, CheckWithSeparateTextAndThrow)
{
    EXPECT_TRUE(FailsCheck(
        [] {
            // The tested expression 0 > 1 differs from the reported text, which shows that the
            // text comes from the third argument.
            OBRIN_CHECKC_TEXT("Dynamic<Item,ChunkSize,StorageManager>::Insert", 0 > 1,
                                                  "before<count");
        },
        "Dynamic<Item,ChunkSize,StorageManager>::Insert", "before<count"));
    EXPECT_TRUE(FailsCheck([] { OBRIN_THROW("RegistryValue::Type", "type"); },
                           "RegistryValue::Type", "type", "THROW"));
}

TEST(Exception, ConditionIsEvaluatedOnce)
{
    calls = 0;
    EXPECT_THROW(OBRIN_CHECKC("f", CountedFalse()), Obrin::Exception);
    // A macro that repeated its argument, say to build the message, would leave 2 here.
    EXPECT_EQ(calls, 1);
}

TEST(Exception, CopyKeepsTheStaticTexts)
{
    try {
        Obrin::Exception::Raise("CHECKC", "F::G", "x");
        FAIL() << "did not raise";
    } catch (Obrin::Exception e) {
        const Obrin::Exception copy = e;
        EXPECT_EQ(copy.Check, e.Check);
        EXPECT_EQ(copy.Function, e.Function);
        EXPECT_EQ(copy.Condition, e.Condition);
        EXPECT_STREQ(copy.GetFunction(), "F::G");
    }
}

} // namespace
