// The pure parts of tavro-cli: checking command lines before anything is
// sent, and reading the register's status bytes out of raw answers.
#include "CliArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TavroCli::FullDateDigits;
using TavroCli::ParseArguments;
using TavroCli::ParseResult;

// Pins down how typed words become numbers, quantities, dates and a list of commands, or else one
// refusal text. Most tests hand ParseArguments a whole word list and look at its result:
// invocation is set on success, otherwise error holds the text and command points to the row of
// the command at fault, if there is one. Two parameterised suites run a single body over a table
// of cases, so a new rule there is usually one more row. The tests share no state and can run in
// any order.
TEST(Arguments, NumbersInBothBases)
{
    EXPECT_EQ(TavroCli::ParseNumber("0x1C"), 0x1C);
    // A leading zero does not switch to octal, which would have given 15.
    EXPECT_EQ(TavroCli::ParseNumber("017"), 17);
    EXPECT_FALSE(TavroCli::ParseNumber("0x"));
    EXPECT_FALSE(TavroCli::ParseNumber(""));
    EXPECT_FALSE(TavroCli::ParseNumber("1e3"));
    // Twenty nines exceed even an unsigned 64-bit integer, so overflow has to be refused and not
    // wrapped into some valid-looking number.
    EXPECT_FALSE(TavroCli::ParseNumber("99999999999999999999"));
}

TEST(Arguments, SeveralCommandsWithFlagsAnywhere)
{
    // The port and speed come before the first command. Once "display" has its text, "feed" starts
    // a second command, while "--header" after the text still belongs to "display".
    const auto parsed = ParseArguments(
        {"--port", "7", "--baud", "19200", "display", "--right", "Hi", "--header", "feed"});
    ASSERT_TRUE(parsed.invocation) << parsed.error;
    EXPECT_EQ(parsed.invocation->port, 7);
    EXPECT_EQ(parsed.invocation->baud, 19200u);
    // Asserted, not just expected, because the lines below index both commands.
    ASSERT_EQ(parsed.invocation->commands.size(), 2u);
    // "--right" was typed before "Hi", yet "Hi" is argument 0: flags are kept apart from the
    // positional arguments.
    EXPECT_EQ(parsed.invocation->commands[0].args[0].text, "Hi");
    EXPECT_TRUE(parsed.invocation->commands[0].HasFlag("--header"));
    EXPECT_TRUE(parsed.invocation->commands[0].HasFlag("--right"));
    EXPECT_STREQ(parsed.invocation->commands[1].row->name, "feed");
}

TEST(Arguments, RefusedTextsCountCharactersNotBytes)
{
    // Fourteen Cyrillic letters are 28 bytes of UTF-8 and still fit.
    std::string text;
    for (int i = 0; i < 14; ++i) text += "Ж";
    EXPECT_TRUE(ParseArguments({"--port", "1", "pay", "3", "0", text}).invocation);
    // The fifteenth letter is one too many. A limit of 14 counted in bytes would already have
    // refused the eighth letter, at 16 bytes.
    EXPECT_FALSE(ParseArguments({"--port", "1", "pay", "3", "0", text + "Ж"}).invocation);
}

TEST(Arguments, TextsTheRegisterCutsAreTakenAtAnyLength)
{
    // As the object takes them: the register prints the first characters.
    const std::string longText(200, 'A');
    // These five texts pass at 200 characters, unlike the head-text case further down, which is
    // refused at 37. The command name, args[2], labels a failure.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--port", "1", "display", longText},
                                               {"--port", "1", "comment", longText},
                                               {"--port", "1", "cashier", "1", "0", longText},
                                               {"--port", "1", "sale", longText, "1", "100", "1"},
                                               {"--port", "1", "discount", longText, "1", "100"}})
        EXPECT_TRUE(ParseArguments(args).invocation) << args[2];
}

TEST(Arguments, QuotedWordsStayOnOneShortLine)
{
    EXPECT_EQ(TavroCli::Quoted("Хлеб"), "'Хлеб'");
    // Newline and tab each become one '?', so a pasted word cannot break an error message over
    // several lines.
    EXPECT_EQ(TavroCli::Quoted("a\nb\tc"), "'a?b?c'");
    // Forty characters is the longest word shown whole; from 41 on it is cut to 40 and its full
    // length is added.
    EXPECT_EQ(TavroCli::Quoted(std::string(40, 'A')), "'" + std::string(40, 'A') + "'");
    EXPECT_EQ(TavroCli::Quoted(std::string(30000, 'A')),
              "'" + std::string(40, 'A') + "...' (30000 characters)");
    // Cut between characters, never inside one.
    std::string cyrillic;
    for (int i = 0; i < 41; ++i) cyrillic += "Ж";
    // Each letter takes two bytes, so the 80 bytes kept are 40 letters, while the length reported
    // counts all 41 characters.
    EXPECT_EQ(TavroCli::Quoted(cyrillic), "'" + cyrillic.substr(0, 80) + "...' (41 characters)");
}

struct BadLineCase {
    std::vector<std::string> args;
    // Compared whole, so rewording a message in the parser means changing its row here too.
    std::string error;
    const char* command; // whose usage line follows the error; null for none
};

class BadCommandLine : public ::testing::TestWithParam<BadLineCase> {};

TEST_P(BadCommandLine, NamesTheFaultAndTheCommand)
{
    const BadLineCase& c = GetParam();
    const auto parsed = ParseArguments(c.args);
    ASSERT_FALSE(parsed.invocation);
    EXPECT_EQ(parsed.error, c.error);
    if (c.command) {
        // Must stop the test on null, since the next line reads through the pointer.
        ASSERT_NE(parsed.command, nullptr);
        EXPECT_STREQ(parsed.command->name, c.command);
    } else {
        // Faults outside any one command, such as an unknown option before the first command, an
        // unknown command or no command at all, leave no usage line to show.
        EXPECT_EQ(parsed.command, nullptr);
    }
}

// Rows sit at the edges of the rules: 2147483648 is one above the largest 32-bit signed sum, and
// "-1" is read as a bad number, not as an option. 290225 fails because 2025 is no leap year, and
// 29022100 because 2100, divisible by 100 but not by 400, has no 29 February. In "begin sale A 1
// 100" the first command is complete, so the error names sale.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadCommandLine,
    ::testing::Values(
        BadLineCase{{"--port", "1", "feed", "--right"}, "feed has no option '--right'", "feed"},
        BadLineCase{{"--port", "1", "display", "A", "--short"},
                    "display has no option '--short'",
                    "display"},
        BadLineCase{{"feed", "--port", "1"}, "--port must come before the first command", nullptr},
        BadLineCase{{"--port", "1", "--verbose", "feed"}, "unknown option '--verbose'", nullptr},
        BadLineCase{{"--port", "1", "feed", "Feed"}, "unknown command 'Feed'", nullptr},
        BadLineCase{{"--port", "1", "pay", "-1", "0"}, "pay TYPE '-1' is not a number", "pay"},
        BadLineCase{{"--port", "1", "cash-in", "2147483648"},
                    "cash-in SUM '2147483648' is more than 2147483647 kopecks",
                    "cash-in"},
        BadLineCase{{"--port", "1", "head-text", std::string(37, 'x')},
                    "head-text TEXT '" + std::string(37, 'x') + "' is longer than 36 characters",
                    "head-text"},
        BadLineCase{{"--port", "1", "comment", "a\nb"},
                    "comment TEXT 'a?b' contains a control character",
                    "comment"},
        BadLineCase{{"--port", "1", "begin", "sale", "A", "1", "100"}, "sale needs QTY", "sale"},
        BadLineCase{{"--port", "1"}, "no command given", nullptr},
        BadLineCase{{"--port", "1", "set-date", "290225"},
                    "set-date DDMMYYYY '290225' is not a date",
                    "set-date"},
        BadLineCase{{"--port", "1", "set-date", "310426"},
                    "set-date DDMMYYYY '310426' is not a date",
                    "set-date"},
        BadLineCase{{"--port", "1", "set-date", "29022100"},
                    "set-date DDMMYYYY '29022100' is not a date",
                    "set-date"},
        BadLineCase{{"--port", "1", "set-date", "2902202"},
                    "set-date DDMMYYYY '2902202' must be eight digits DDMMYYYY (or six DDMMYY)",
                    "set-date"},
        BadLineCase{{"--port", "1", "date-report", "01011999", "01012026", "0"},
                    "date-report FROM '01011999' is not a year of 2000..2099",
                    "date-report"},
        BadLineCase{{"--port", "1", "date-report", "31022026", "01032026", "0"},
                    "date-report FROM '31022026' is not a date",
                    "date-report"},
        BadLineCase{{"--port", "1", "date-report", "02012026", "01012026", "0"},
                    "date-report FROM '02012026' is after TO '01012026'",
                    "date-report"},
        BadLineCase{{"--port", "1", "number-report", "6", "5", "0"},
                    "number-report FROM '6' is after TO '5'",
                    "number-report"}));

TEST(Arguments, CalendarDatesAndRanges)
{
    // Leap days, the last day of a year, and a range of one day.
    EXPECT_TRUE(ParseArguments({"--port", "1", "set-date", "290224"}).invocation);
    // Two-digit years fall in 20YY, so 99 means 2099, the last year that date-report's range
    // allows.
    EXPECT_TRUE(ParseArguments({"--port", "1", "set-date", "311299"}).invocation);
    EXPECT_TRUE(
        ParseArguments({"--port", "1", "date-report", "29022000", "29022000", "0"}).invocation);
    // The range must be compared as calendar dates: read as plain numbers, 31122025 is greater
    // than 01012026 and this valid range would be refused. Equal ends, 5 to 5, are a range of one.
    EXPECT_TRUE(ParseArguments({"--port", "1", "date-report", "31122025", "01012026", "0",
                                "number-report", "5", "5", "0"})
                    .invocation);
}

} // namespace

namespace {

struct QuantityCase {
    const char* text;
    bool valid;
    // Whole units when partial is false, thousandths when it is true: "12" gives 12, "1.5" gives
    // 1500.
    std::int64_t count;
    bool partial;
};

class QuantityText : public ::testing::TestWithParam<QuantityCase> {};

TEST_P(QuantityText, WholeUnitsOrThousandths)
{
    const QuantityCase& c = GetParam();
    const auto quantity = TavroCli::ParseQuantity(c.text);
    ASSERT_EQ(quantity.has_value(), c.valid) << c.text;
    // A refused text has no quantity to read, so count and partial in those rows are never
    // compared.
    if (!c.valid) return;
    EXPECT_EQ(quantity->count, c.count) << c.text;
    EXPECT_EQ(quantity->partial, c.partial) << c.text;
}

// The limit of 16777215 applies to the count after scaling, so "16777.215" is as large as a
// fraction can get. "2.000" stays in thousandths and is not reduced to 2. Point and comma both
// separate, with digits required on each side and at most three after; zero is refused in either
// form.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuantityText,
    ::testing::Values(QuantityCase{"1", true, 1, false}, QuantityCase{"12", true, 12, false},
                      QuantityCase{"1.5", true, 1500, true}, QuantityCase{"0,250", true, 250, true},
                      QuantityCase{"2.000", true, 2000, true},
                      QuantityCase{"16777215", true, 16777215, false},
                      QuantityCase{"16777.215", true, 16777215, true},
                      QuantityCase{"16777216", false, 0, false}, QuantityCase{"0", false, 0, false},
                      QuantityCase{"0.000", false, 0, false},
                      QuantityCase{"1.2345", false, 0, false}, QuantityCase{"1.", false, 0, false},
                      QuantityCase{".5", false, 0, false}, QuantityCase{"-1", false, 0, false},
                      QuantityCase{"1.5.0", false, 0, false}, QuantityCase{"", false, 0, false}));

} // namespace

// set-date takes the object's own form and keeps the older six digits.
TEST(SetDate, BothFormsReachTheObjectWithTheCentury)
{
    const struct {
        const char* typed;
        const char* sent;
    } cases[] = {{"25122026", "25122026"}, {"251226", "25122026"}, {"29022000", "29022000"}};
    for (const auto& c : cases) {
        const ParseResult parsed = ParseArguments({"--port", "1", "set-date", c.typed});
        ASSERT_TRUE(parsed.invocation) << c.typed << ": " << parsed.error;
        // FullDateDigits yields eight digits from either form: 251226 gains "20" before its last
        // two digits, and 29022000 comes through unchanged.
        EXPECT_EQ(c.sent, FullDateDigits(parsed.invocation->commands[0].args[0].text)) << c.typed;
    }
}
