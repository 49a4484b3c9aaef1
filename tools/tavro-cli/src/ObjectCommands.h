// Runs one parsed command through the fiscal printer object, as a POS
// application would, and says what came of it.
#pragma once

#include "CliArguments.h"
#include "DriverCommands.h"

#include <string>

class TFiscalPrinterImpl;

namespace TavroCli {

Outcome RunObjectCommand(TFiscalPrinterImpl& printer, const CommandCall& call);

// "error 17 Неверный пароль. (register error byte 21)": the object's error
// code and message, and the register's own bytes behind them when an answer
// since the printer's last MarkAnswers() carried any.
std::string ObjectFailureText(TFiscalPrinterImpl& printer);

} // namespace TavroCli
