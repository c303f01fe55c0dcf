#pragma once

#include <cstddef>
#include <string>

// The most UTF-16 units of one command-line argument that are converted; the rest is ignored.
inline constexpr std::size_t maxConvertedUtf16Units = 32767;

// The UTF-8 form of a null-terminated UTF-16 string, of at most maxConvertedUtf16Units of its
// units. Strict: an invalid sequence, such as an unpaired surrogate (also one left unpaired by
// the cut), empties the whole result. A null string gives the empty string.
[[nodiscard]] std::string utf8FromUtf16(const char16_t* text);

#if defined(_WIN32)
// Windows' wide strings are UTF-16.
[[nodiscard]] inline std::string utf8FromUtf16(const wchar_t* text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return utf8FromUtf16(reinterpret_cast<const char16_t*>(text));
}
#endif
