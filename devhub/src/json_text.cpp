/*
 * Appends compact JSON to a single string as the caller names brackets, keys and values in
 * document order. Keys, values and opening brackets pass through beginValue(), which writes a
 * comma when m_afterValue says that something complete came before. No nesting is recorded, so the
 * caller must pair its opening and closing calls. Text goes through appendString(), which turns
 * UTF-16 into escaped UTF-8.
 */
#include "json_text.h"

#include <QChar>

namespace {

// Keeps the low four bits only, so appendEscape() can pass a shifted unit unmasked.
char hexDigit(unsigned value) {
    return "0123456789abcdef"[value & 0xf];
}

void appendEscape(std::string& out, char16_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hexDigit(unit >> shift);
}

// Has no one-byte form, as appendString() passes only points from 0x80 up. U+20AC takes the middle
// branch and gives e2 82 ac, the last byte coming from the shared final line.
void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x800) {
        out += char(0xc0 | (point >> 6));
    } else if (point < 0x10000) {
        out += char(0xe0 | (point >> 12));
        out += char(0x80 | ((point >> 6) & 0x3f));
    } else {
        out += char(0xf0 | (point >> 18));
        out += char(0x80 | ((point >> 12) & 0x3f));
        out += char(0x80 | ((point >> 6) & 0x3f));
    }
    out += char(0x80 | (point & 0x3f));
}

// A JSON string as QJsonDocument writes it: quote, backslash and control characters escaped,
// everything else as UTF-8, and a surrogate without its partner as \u escape.
void appendString(std::string& out, QStringView text) {
    out += '"';
    const char16_t* at = text.utf16();
    const char16_t* const end = at + text.size();
    while (at != end) {
        const char16_t unit = *at++;
        if (unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\') {
            out += char(unit);
            continue;
        }
        // Inside this switch, continue moves on to the next unit, while break leads to the range
        // checks below.
        switch (unit) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\b':
            out += "\\b";
            continue;
        case u'\f':
            out += "\\f";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (unit < 0x20) {
            appendEscape(out, unit);
        } else if (!QChar::isSurrogate(unit)) {
            appendUtf8(out, unit);
        } else if (QChar::isHighSurrogate(unit) && at != end && QChar::isLowSurrogate(*at)) {
            // The end is tested before the next unit is read. Advancing past the low half makes
            // the pair one four-byte character.
            appendUtf8(out, QChar::surrogateToUcs4(unit, *at++));
        } else {
            appendEscape(out, unit);
        }
    }
    out += '"';
}

} // namespace

// The comma, if due, goes before the bracket; clearing the flag then spares the first element one.
void JsonText::open(char bracket) {
    beginValue();
    m_text += bracket;
    m_afterValue = false;
}

// A closed object or array is itself a complete value, even an empty one, so a sibling after it
// needs a comma.
void JsonText::close(char bracket) {
    m_text += bracket;
    m_afterValue = true;
}

void JsonText::beginValue() {
    if (m_afterValue)
        m_text += ',';
}

// Clearing the flag keeps a comma from landing between the colon and the value: {"a":1,"b":2} gets
// its only comma from the second key.
void JsonText::key(std::string_view name) {
    beginValue();
    m_text += '"';
    m_text += name;
    m_text += "\":";
    m_afterValue = false;
}

void JsonText::value(QStringView text) {
    beginValue();
    appendString(m_text, text);
    m_afterValue = true;
}

void JsonText::value(std::int64_t number) {
    beginValue();
    m_text += std::to_string(number);
    m_afterValue = true;
}

void JsonText::value(std::optional<std::int64_t> number) {
    if (number) {
        value(*number);
        return;
    }
    beginValue();
    m_text += "null";
    m_afterValue = true;
}
