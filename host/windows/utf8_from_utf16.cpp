/*
 * Turns UTF-16 text into UTF-8 in two passes: the first measures the text up to its null or the
 * limit, the second decodes one code point at a time and appends its one to four bytes. Surrogates
 * are paired before encoding, so append never receives half of a pair.
 */
#include "utf8_from_utf16.h"

namespace {

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void append(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

std::string utf8FromUtf16(const char16_t* text) {
    if (!text)
        return {};
    // Never past the limit, not even to find the string's end.
    std::size_t length = 0;
    while (length < maxConvertedUtf16Units && text[length] != 0) {
        ++length;
    }
    std::string result;
    result.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t codePoint = text[i];
        if (isHighSurrogate(codePoint)) {
            if (i + 1 >= length || !isLowSurrogate(text[i + 1]))
                return {};
            // The ++i also steps over the low half. For D83D DD11: 0x10000 + (0x3D << 10) + 0x111
            // = 0x1F511, which append writes as F0 9F 94 91.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
        } else if (isLowSurrogate(codePoint)) {
            return {};
        }
        append(result, codePoint);
    }
    return result;
}
