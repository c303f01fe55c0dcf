#pragma once

#include <QUrl>
#include <memory>
#include <qcoro/qcorotask.h>

// Opens links in an external application (the browser, the mail program).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether the system has an application for `url`.
    [[nodiscard]] virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    // Opens `url` outside the client; false when nothing opened it.
    [[nodiscard]] virtual QCoro::Task<bool> launch(QUrl url) = 0;

    // The registered opener; until one is registered, one that opens nothing.
    [[nodiscard]] static UrlOpener& instance();
    static void setInstance(std::unique_ptr<UrlOpener> opener);
};
