#pragma once

#include <string>
#include <vector>

// The arguments for the application: the process's command line split by the Windows rules,
// without the program's path, each converted to UTF-8 (utf8FromUtf16). An argument that is not
// valid UTF-16 stays in its place as an empty string. Empty when the command line cannot be
// split.
[[nodiscard]] std::vector<std::string> commandLineArguments();

// The same for a given command line.
[[nodiscard]] std::vector<std::string> commandLineArguments(const wchar_t* commandLine);
