#pragma once

#include "services/hub_errors.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <map>
#include <mutex>
#include <vector>

// Gathers the slices of a listing in their order, as a screen's reader would.
class GatheringReader : public ListReader {
public:
    void begin() override {
        const std::scoped_lock lock(m_mutex);
        m_slices.clear();
        m_ended = false;
    }
    void read(qsizetype first, QJsonArray entries) override {
        const std::scoped_lock lock(m_mutex);
        m_slices.emplace(first, std::move(entries));
    }
    void end(qsizetype entries) override {
        m_ended = true;
        m_count = entries;
    }
    void expect(qsizetype entries) override { m_expected.push_back(entries); }

    // Every guess at the list's length that it was given.
    [[nodiscard]] const std::vector<qsizetype>& expected() const { return m_expected; }

    [[nodiscard]] qsizetype slices() const { return qsizetype(m_slices.size()); }
    [[nodiscard]] bool ended() const { return m_ended; }
    // The entries in the list's order; a gap or an overlap between slices, or a count at the end
    // that is not theirs, shows as an entry "gap" where it lies.
    [[nodiscard]] QJsonArray entries() const {
        QJsonArray all;
        for (const auto& [first, entries] : m_slices) {
            while (all.size() < first)
                all.append(QStringLiteral("gap"));
            if (all.size() > first)
                all.append(QStringLiteral("gap"));
            for (const QJsonValue& entry : entries)
                all.append(entry);
        }
        if (m_ended && all.size() != m_count)
            all.append(QStringLiteral("gap"));
        return all;
    }

private:
    std::mutex m_mutex;
    std::map<qsizetype, QJsonArray> m_slices;
    bool m_ended = false;
    qsizetype m_count = 0;
    std::vector<qsizetype> m_expected;
};
