#include "command_line.h"

#include "utf8_from_utf16.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

std::vector<std::string> commandLineArguments() {
    return commandLineArguments(GetCommandLineW());
}

std::vector<std::string> commandLineArguments(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** entries = CommandLineToArgvW(commandLine, &count);
    if (!entries)
        return {};
    std::vector<std::string> arguments;
    // The first entry is the program's path.
    for (int i = 1; i < count; ++i) {
        arguments.push_back(utf8FromUtf16(entries[i]));
    }
    LocalFree(entries);
    return arguments;
}
