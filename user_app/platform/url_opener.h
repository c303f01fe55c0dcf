#pragma once

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// Opens links in an external application (the browser, the mail program).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether the system has an application for `url`.
    [[nodiscard]] virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    // Opens `url` outside the client; false when nothing opened it.
    [[nodiscard]] virtual QCoro::Task<bool> launch(QUrl url) = 0;
    // Opens the local file or folder at the absolute `path` with the system's application for
    // its type; false when nothing opened it.
    [[nodiscard]] virtual QCoro::Task<bool> openFile(QString path) = 0;

    // The registered opener; until one is registered, one that opens nothing.
    [[nodiscard]] static UrlOpener& instance();
    static void setInstance(std::unique_ptr<UrlOpener> opener);

    // Whether the client hands `url` to the system at all: an http or https link with a host, or
    // a mailto link with an address. Links from the hub may be anything (files, scripts, other
    // programs' schemes); those go nowhere.
    [[nodiscard]] static bool isOpenable(const QUrl& url);
    // Opens `url` with the registered opener when it is openable and the system has an
    // application for it. Completes with nothing once it is open, else with the text to show.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> open(QUrl url);

    // Whether the system would run the file at `path` rather than show it (a program, a script,
    // a shortcut, an installer), by its extension: files from the hub may be anything, and such
    // a file is never opened from the client, only saved.
    [[nodiscard]] static bool runsAsProgram(const QString& path);
    // Opens the file or folder at `path` with the registered opener, unless it would run as a
    // program. Completes with nothing once it is open, else with the text to show.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> openLocal(QString path);
};
