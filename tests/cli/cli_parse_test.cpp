// The pure parts of tavro-cli: reading the status answer (short and odd
// answers included) and checking command lines before anything is sent.
#include "CliArguments.h"
#include "StatusAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TavroCli::ParseArguments;
using TavroCli::ParseStatusAnswer;
using TavroCli::StatusAnswer;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A full answer: S0, S1, the 19-character serial text, date, time, fiscal
// number, four counted texts, then the version.
std::vector<std::uint8_t> FullAnswer(const std::string& version, std::uint8_t s0 = 0, std::uint8_t s1 = 0) {
  std::vector<std::uint8_t> data = {s0, s1};
  const auto append = [&data](const std::vector<std::uint8_t>& part) { data.insert(data.end(), part.begin(), part.end()); };
  append(Bytes("0123456789 22122026"));
  append({0x22, 0x12, 0x26, 0x16, 0x25});
  append(Bytes("FN00000042"));
  for (const char* text : {"AB", "", "CDE", "F"}) {
    data.push_back(static_cast<std::uint8_t>(std::string(text).size()));
    append(Bytes(text));
  }
  append(Bytes(version));
  return data;
}

TEST(StatusAnswer, FieldsOfAFullAnswer) {
  const StatusAnswer status = ParseStatusAnswer(FullAnswer("\x86\x8A-01", 0xA4, 0x50));
  EXPECT_EQ(status.serialNumber, "0123456789");
  EXPECT_EQ(status.fiscalNumber, "FN00000042");
  EXPECT_EQ(status.firmwareVersion, "\x86\x8A-01");
  EXPECT_TRUE(status.versionPresent);
  EXPECT_EQ(TavroCli::ProtocolLevelOf(status.firmwareVersion), 2);
  EXPECT_FALSE(status.drawerOpened());
  EXPECT_FALSE(status.zReportPrinted());
  EXPECT_FALSE(status.recSumDisplayEnabled());
  EXPECT_TRUE(status.fiscalMode());
  EXPECT_TRUE(status.onlineModeEnabled());
}

struct ShortAnswerCase {
  const char* name;
  std::size_t keep;  // bytes of the full answer the register sent
  const char* serial;
  const char* fiscal;
  const char* version;
};

class StatusAnswerShort : public ::testing::TestWithParam<ShortAnswerCase> {};

// Every cut of the answer reads as zeros from the cut on: texts end there and
// the version falls back, with nothing read beyond the data.
TEST_P(StatusAnswerShort, ReadsNothingPastTheEnd) {
  const ShortAnswerCase& c = GetParam();
  std::vector<std::uint8_t> data = FullAnswer("\x86\x8C-01");
  data.resize(c.keep);
  data.shrink_to_fit();
  const StatusAnswer status = ParseStatusAnswer(data);
  EXPECT_EQ(status.serialNumber, c.serial);
  EXPECT_EQ(status.fiscalNumber, c.fiscal);
  EXPECT_EQ(status.firmwareVersion, c.version);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, StatusAnswerShort,
    ::testing::Values(ShortAnswerCase{"empty", 0, "", "", "08-01"},
                      ShortAnswerCase{"only status bytes", 2, "", "", "08-01"},
                      ShortAnswerCase{"half serial", 7, "01234", "", "08-01"},
                      ShortAnswerCase{"half fiscal number", 31, "0123456789", "FN000", "08-01"},
                      ShortAnswerCase{"ends after counted texts", 46, "0123456789", "FN00000042", "08-01"},
                      ShortAnswerCase{"two version bytes", 48, "0123456789", "FN00000042", "\x86\x8C"},
                      ShortAnswerCase{"whole", 51, "0123456789", "FN00000042", "\x86\x8C-01"}),
    [](const ::testing::TestParamInfo<ShortAnswerCase>& info) {
      std::string name = info.param.name;
      for (char& c : name) if (c == ' ') c = '_';
      return name;
    });

TEST(StatusAnswer, CountedTextLengthsThatRunPastTheEnd) {
  std::vector<std::uint8_t> data = FullAnswer("");
  data.resize(37);
  data[36] = 0xFF;  // a first counted text that claims more than there is
  const StatusAnswer status = ParseStatusAnswer(data);
  EXPECT_FALSE(status.versionPresent);
  EXPECT_EQ(status.firmwareVersion, "08-01");
}

TEST(StatusAnswer, LevelsOfFirmwareVersions) {
  EXPECT_EQ(TavroCli::ProtocolLevelOf("\x86\x8C-01"), 1);
  EXPECT_EQ(TavroCli::ProtocolLevelOf("\x86\x8C-02"), 1);
  EXPECT_EQ(TavroCli::ProtocolLevelOf("\x86\x8C-03"), 0);
  EXPECT_EQ(TavroCli::ProtocolLevelOf("08-01"), 0);
  EXPECT_EQ(TavroCli::ProtocolLevelOf(""), 0);
}

TEST(Arguments, NumbersInBothBases) {
  EXPECT_EQ(TavroCli::ParseNumber("0x1C"), 0x1C);
  EXPECT_EQ(TavroCli::ParseNumber("017"), 17);
  EXPECT_FALSE(TavroCli::ParseNumber("0x"));
  EXPECT_FALSE(TavroCli::ParseNumber(""));
  EXPECT_FALSE(TavroCli::ParseNumber("1e3"));
  EXPECT_FALSE(TavroCli::ParseNumber("99999999999999999999"));
}

TEST(Arguments, SeveralCommandsWithFlagsAnywhere) {
  const auto parsed = ParseArguments({"--port", "7", "--baud", "19200", "display", "--right", "Hi", "--header", "feed"});
  ASSERT_TRUE(parsed.invocation) << parsed.error;
  EXPECT_EQ(parsed.invocation->port, 7);
  EXPECT_EQ(parsed.invocation->baud, 19200u);
  ASSERT_EQ(parsed.invocation->commands.size(), 2u);
  EXPECT_EQ(parsed.invocation->commands[0].args[0].text, "Hi");
  EXPECT_TRUE(parsed.invocation->commands[0].HasFlag("--header"));
  EXPECT_TRUE(parsed.invocation->commands[0].HasFlag("--right"));
  EXPECT_STREQ(parsed.invocation->commands[1].spec->name, "feed");
}

TEST(Arguments, DisplayTextCountsCharactersNotBytes) {
  // Twenty Cyrillic letters are forty bytes of UTF-8 and still fit.
  std::string text;
  for (int i = 0; i < 20; ++i) text += "Ж";
  EXPECT_TRUE(ParseArguments({"--port", "1", "display", text}).invocation);
  EXPECT_FALSE(ParseArguments({"--port", "1", "display", text + "Ж"}).invocation);
}

}  // namespace
