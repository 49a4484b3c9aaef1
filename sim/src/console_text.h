// Text for the Windows console. The simulator's texts are UTF-8; a console
// shows them through the wide API, and a redirected output gets them in the
// console's code page (the OEM one when there is no console), which is what
// a pipe reader of a Windows program expects.
#pragma once

#include <string>

namespace tavro_sim {

enum class ConsoleStream { Out, Error };

// One line, with its line end added.
void ConsoleLine(ConsoleStream stream, const std::string& utf8);

std::wstring WideOfUtf8(const std::string& utf8);
std::string Utf8OfWide(const std::wstring& wide);

} // namespace tavro_sim
