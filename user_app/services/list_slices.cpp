#include "services/list_slices.h"

#include <cstring>

namespace {

// Walks JSON text as far as the cuts need: strings, and the nesting of objects and lists. What
// lies between is left to the parser.
class Scanner {
public:
    explicit Scanner(QByteArrayView text)
        : m_text(text) {}

    [[nodiscard]] qsizetype at() const { return m_at; }
    [[nodiscard]] bool atEnd() const { return m_at >= m_text.size(); }
    [[nodiscard]] char next() const { return atEnd() ? '\0' : m_text[m_at]; }
    void step() { ++m_at; }

    void skipSpace() {
        while (!atEnd() && isSpace(next()))
            ++m_at;
    }

    // Past the string that starts here; false when it does not end.
    bool skipString() {
        const qsizetype first = ++m_at; // past the opening quote
        for (;;) {
            // Most of a listing's text is in its strings: on from quote to quote.
            const auto* quote = static_cast<const char*>(
                std::memchr(m_text.data() + m_at, '"', size_t(m_text.size() - m_at)));
            if (!quote)
                return false;
            m_at = quote - m_text.data();
            qsizetype escapes = 0;
            while (m_at - escapes > first && m_text[m_at - escapes - 1] == '\\')
                ++escapes;
            ++m_at;
            if (escapes % 2 == 0)
                return true;
        }
    }

    // Past the value that starts here (after space); false when there is none.
    bool skipValue() {
        skipSpace();
        const char first = next();
        if (first == '"')
            return skipString();
        if (first == '{' || first == '[') {
            int depth = 0;
            while (!atEnd()) {
                const char c = next();
                if (c == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++m_at;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0)
                        return true;
                }
            }
            return false;
        }
        // A number, true, false or null: up to what ends a value.
        const qsizetype start = m_at;
        while (!atEnd() && !isSpace(next()) && next() != ',' && next() != ']' && next() != '}')
            ++m_at;
        return m_at > start;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    QByteArrayView m_text;
    qsizetype m_at = 0;
};

struct FoundList {
    qsizetype open = 0;  // the list's "["
    qsizetype close = 0; // its "]"
    QList<ListSlices::Slice> slices;
};

// The entries of the list whose "[" is next, and the list's bounds.
std::optional<FoundList> scanList(Scanner& scanner, qsizetype entriesPerSlice) {
    FoundList found{.open = scanner.at()};
    scanner.step();
    scanner.skipSpace();
    if (scanner.next() == ']') {
        found.close = scanner.at();
        scanner.step();
        return found;
    }
    for (;;) {
        scanner.skipSpace();
        const qsizetype begin = scanner.at();
        if (!scanner.skipValue())
            return std::nullopt;
        if (found.slices.isEmpty() || found.slices.last().entries == entriesPerSlice)
            found.slices.append(ListSlices::Slice{.begin = begin});
        ListSlices::Slice& slice = found.slices.last();
        slice.end = scanner.at();
        ++slice.entries;
        scanner.skipSpace();
        if (scanner.next() == ']') {
            found.close = scanner.at();
            scanner.step();
            return found;
        }
        if (scanner.next() != ',')
            return std::nullopt;
        scanner.step();
    }
}

} // namespace

std::optional<ListSlices> sliceList(QByteArrayView body, QByteArrayView key,
                                    qsizetype entriesPerSlice) {
    if (entriesPerSlice < 1)
        return std::nullopt;
    Scanner scanner(body);
    scanner.skipSpace();
    if (scanner.next() != '{')
        return std::nullopt;
    scanner.step();
    std::optional<FoundList> list;
    for (;;) {
        scanner.skipSpace();
        if (scanner.next() != '"')
            return std::nullopt; // an empty object, or not JSON
        const qsizetype keyBegin = scanner.at() + 1;
        if (!scanner.skipString())
            return std::nullopt;
        const QByteArrayView name = body.sliced(keyBegin, scanner.at() - 1 - keyBegin);
        if (name.contains('\\'))
            return std::nullopt; // it might spell the key
        scanner.skipSpace();
        if (scanner.next() != ':')
            return std::nullopt;
        scanner.step();
        if (name == key) {
            scanner.skipSpace();
            if (list || scanner.next() != '[')
                return std::nullopt;
            list = scanList(scanner, entriesPerSlice);
            if (!list)
                return std::nullopt;
        } else if (!scanner.skipValue()) {
            return std::nullopt;
        }
        scanner.skipSpace();
        if (scanner.next() == '}')
            break;
        if (scanner.next() != ',')
            return std::nullopt;
        scanner.step();
    }
    scanner.step();
    scanner.skipSpace();
    if (!list || !scanner.atEnd())
        return std::nullopt;
    ListSlices result;
    result.rest.reserve(body.size() - (list->close - list->open - 1));
    result.rest.append(body.first(list->open + 1));
    result.rest.append(body.sliced(list->close));
    result.slices = std::move(list->slices);
    return result;
}
