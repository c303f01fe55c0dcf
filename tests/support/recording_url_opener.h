#pragma once

#include "platform/url_opener.h"

#include <QStringList>
#include <memory>

// Stands in for the system's link handler: records what it is asked, opens nothing.
class RecordingOpener final : public UrlOpener {
public:
    struct Log {
        QStringList calls;
        QStringList opened; // the local paths handed over, in order
        bool canOpen = true;
    };

    explicit RecordingOpener(std::shared_ptr<Log> log)
        : m_log(std::move(log)) {}

    QCoro::Task<bool> canLaunch(QUrl url) override {
        m_log->calls.append(QStringLiteral("can ") + url.toString());
        co_return m_log->canOpen;
    }
    QCoro::Task<bool> launch(QUrl url) override {
        m_log->calls.append(QStringLiteral("launch ") + url.toString());
        co_return true;
    }
    QCoro::Task<bool> openFile(QString path) override {
        m_log->calls.append(QStringLiteral("open ") + path);
        m_log->opened.append(path);
        co_return m_log->canOpen;
    }

private:
    std::shared_ptr<Log> m_log;
};
