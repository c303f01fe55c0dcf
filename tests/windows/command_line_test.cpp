// The Windows host's command line, under Wine (CommandLineToArgvW): split by the Windows rules,
// the program's path dropped, each argument UTF-8, a bad one kept in its place as an empty
// string. Prints each failed case; the exit code is the number of failed cases.

#include "command_line.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    const wchar_t* commandLine;
    std::vector<std::string> expected;
};

} // namespace

int main() {
    const Case cases[] = {
        {"program only", L"C:\\Tarnel\\velto_qel_user.exe", {}},
        {"a b", L"velto_qel_user.exe a b", {"a", "b"}},
        {"quoted program path with a space", L"\"C:\\Program Files\\velto_qel_user.exe\" a", {"a"}},
        {"quotes and backslashes",
         L"p \"two words\" \"\" a\\\\\\\"b c\\\\",
         {"two words", "", "a\\\"b", "c\\\\"}},
        {"non-ASCII",
         L"p gr\u00fc\u00dfe \U0001F4C2",
         {"gr\xc3\xbc\xc3\x9f"
          "e",
          "\xf0\x9f\x93\x82"}},
        {"unpaired surrogate", L"p a \xD800 b", {"a", "", "b"}},
    };
    int failures = 0;
    for (const Case& test : cases) {
        if (commandLineArguments(test.commandLine) != test.expected) {
            std::printf("FAIL %s\n", test.name);
            ++failures;
        }
    }
    std::printf("%d failed\n", failures);
    return failures;
}
