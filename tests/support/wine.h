#pragma once

// Windows programs under Wine, in the prefix of the host's tests (the MinGW build's programs) or
// in another, on the tests' X server, and window_probe's view of the program's window.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

class Wine {
public:
    // What window_probe printed (one JSON object) and its exit code.
    struct ProbeResult {
        int exitCode = -1;
        QJsonObject output;
        // Why there is no exit code, or what it printed on its standard error.
        QString failure;
    };

    // WINEDLLOVERRIDES for every program run here; a program's own overrides extend it.
    static const char* const dllOverrides;

    // Programs in `prefix` (the shared prefix of the host's tests unless another is given) on the
    // X server `display`.
    explicit Wine(const QString& display, const QString& prefix = QStringLiteral(WINE_PREFIX));
    // Ends the prefix's server and every program still running in it.
    ~Wine();
    Wine(const Wine&) = delete;
    Wine& operator=(const Wine&) = delete;

    // Starts the prefix's server for the life of this object, so that programs start quickly.
    [[nodiscard]] bool startServer();

    // A program of the MinGW build, started and not waited for; `extra` is added to the
    // environment. It starts once the prefix's desktop, if it is closing, has closed.
    [[nodiscard]] std::unique_ptr<QProcess> start(const QString& program,
                                                  const QStringList& arguments = {},
                                                  const QProcessEnvironment& extra = {}) const;
    // Ends every program of the prefix and its server, also those of an earlier run.
    void stop() const;
    // Waits until every program of the prefix has ended and its server has written the registry;
    // names those still running when it gives up.
    bool waitForPrograms() const;
    // The processes of the prefix (its server, its services and its programs), one line each:
    // the process id and the command line.
    [[nodiscard]] QStringList processes() const;
    // Those of processes() whose line holds `text`, in any case.
    [[nodiscard]] QStringList processesWith(const QString& text) const;
    // Runs window_probe to its end.
    ProbeResult probe(const QStringList& arguments) const;
    // Closes the program's window as its close button does; false, with a warning that says
    // why and whether `program` still runs, when window_probe could not.
    bool closeWindow(const QProcess& program) const;
    // window_probe's view of the program's window; {"found": false} when there is none.
    [[nodiscard]] QJsonObject window() const;

    // Where the MinGW build put a program or library.
    [[nodiscard]] static QString binary(const QString& name);
    // A Linux path as Windows programs in the prefix see it (on drive Z:).
    [[nodiscard]] static QString windowsPath(const QString& path);

private:
    [[nodiscard]] QProcessEnvironment environment() const;
    // Wine's desktop process ends a moment after the last program that used it, and the windows
    // made on it meanwhile go with it: a program started then has no window that the others
    // find, and never hears its close. Waits until it is gone, or in use; false if it stays.
    bool waitForClosingDesktop() const;

    QString display_;
    QString prefix_;
    bool serverStarted_ = false;
};
