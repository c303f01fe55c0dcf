/*
 * Turns the process's arguments into a list the engine can take, checking the bytes of each by
 * hand against the rules of UTF-8.
 */
#include "command_line.h"

#include <cstdint>

std::vector<std::string> commandLineArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        std::string argument(argv[i]);
        // An empty string holds the place of a refused argument, so the ones after it keep their
        // positions.
        arguments.push_back(isUtf8(argument) ? std::move(argument) : std::string());
    }
    return arguments;
}

bool isUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = uint8_t(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t codePoint = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            // A continuation byte without a lead (0x80 to 0xBF), or a lead from 0xF8 up.
            return false;
        }
        if (i + length > text.size())
            return false;
        // Each further byte adds six bits: E2 82 AC goes from 0x2 over 0x82 to 0x20AC.
        for (size_t k = 1; k < length; ++k) {
            const auto next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and anything past the last code point are not UTF-8.
        static constexpr uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, and is refused.
        if (codePoint < shortest[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
            codePoint > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}
