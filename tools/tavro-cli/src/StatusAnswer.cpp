#include "StatusAnswer.h"

namespace TavroCli {

namespace {

class AnswerReader {
 public:
  explicit AnswerReader(const std::vector<std::uint8_t>& data) : data_(data) {}

  std::uint8_t At(std::size_t offset) const { return offset < data_.size() ? data_[offset] : 0; }

  // A text field ends at its width or at its first zero byte.
  std::string Text(std::size_t offset, std::size_t width) const {
    std::string text;
    for (std::size_t i = 0; i < width; ++i) {
      const std::uint8_t c = At(offset + i);
      if (c == 0) break;
      text += static_cast<char>(c);
    }
    return text;
  }

  std::size_t Size() const { return data_.size(); }

 private:
  const std::vector<std::uint8_t>& data_;
};

constexpr std::size_t kSerialTextOffset = 2;
constexpr std::size_t kSerialNumberWidth = 10;  // the first ten of the 19 characters
constexpr std::size_t kFiscalNumberOffset = 26;
constexpr std::size_t kFiscalNumberWidth = 10;
constexpr std::size_t kCountedTextsOffset = 36;
constexpr int kCountedTexts = 4;
constexpr std::size_t kVersionWidth = 5;

}  // namespace

StatusAnswer ParseStatusAnswer(const std::vector<std::uint8_t>& data) {
  const AnswerReader reader(data);
  StatusAnswer status;
  status.s0 = reader.At(0);
  status.s1 = reader.At(1);
  status.serialNumber = reader.Text(kSerialTextOffset, kSerialNumberWidth);
  status.fiscalNumber = reader.Text(kFiscalNumberOffset, kFiscalNumberWidth);

  std::size_t offset = kCountedTextsOffset;
  for (int i = 0; i < kCountedTexts; ++i) offset += 1 + reader.At(offset);
  status.versionPresent = offset < reader.Size();
  status.firmwareVersion = status.versionPresent ? reader.Text(offset, kVersionWidth) : "08-01";
  return status;
}

int ProtocolLevelOf(const std::string& firmwareOem) {
  // Compared on the register's own bytes (code page 866): the same as
  // comparing the ANSI texts ЖМ-01, ЖМ-02, ЖК-01 under a Russian system.
  struct Level {
    const char* version;
    int level;
  };
  static const Level levels[] = {
      {"\x86\x8C-01", 1},  // ЖМ-01
      {"\x86\x8C-02", 1},  // ЖМ-02
      {"\x86\x8A-01", 2},  // ЖК-01
  };
  for (const Level& entry : levels) {
    if (firmwareOem == entry.version) return entry.level;
  }
  return 0;
}

}  // namespace TavroCli
