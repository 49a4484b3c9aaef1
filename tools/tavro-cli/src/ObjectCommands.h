// Runs one parsed command through the register session, as a POS
// application's fiscal printer object would, and says what came of it.
#pragma once

#include "CliArguments.h"
#include "DriverCommands.h"

#include <string>

namespace Tavro {
class RegisterSession;
}

namespace TavroCli {

Outcome RunObjectCommand(Tavro::RegisterSession& printer, const CommandCall& call);

// "error 17 Неверный пароль. (register error byte 21)": the session's error
// code and message, and the register's own bytes behind them when an answer
// since the session's last MarkAnswers() carried any.
std::string ObjectFailureText(const Tavro::RegisterSession& printer);

} // namespace TavroCli
