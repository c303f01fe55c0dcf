#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// JSON text written straight into one string, byte for byte as QJsonDocument's compact form
// writes the same values, for answers too large to build as QJsonObjects first. QJsonObject
// keeps its keys sorted; a caller that must match it writes an object's keys in that order.
class JsonText {
public:
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // A key of the program's own (ASCII, nothing to escape).
    void key(std::string_view name);

    void value(QStringView text);
    void value(std::int64_t number);
    void value(std::optional<std::int64_t> number);

    [[nodiscard]] std::string take() && { return std::move(m_text); }

private:
    void open(char bracket);
    void close(char bracket);
    void beginValue();

    std::string m_text;
    bool m_afterValue = false; // the next value or key needs a comma first
};
