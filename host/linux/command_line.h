#pragma once

#include <string>
#include <vector>

// The arguments for the application: the command line without the program's path. An argument
// that is not UTF-8, the only encoding the engine takes, is passed on as an empty string.
[[nodiscard]] std::vector<std::string> commandLineArguments(int argc, const char* const* argv);

[[nodiscard]] bool isUtf8(const std::string& text);
