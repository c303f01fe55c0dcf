#pragma once

#include "support/recording_url_opener.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class ScreenDriver;
class ScriptedFileDialogs;
class TourHub;

// The walk through the client that photographs every screen in its states, in one fixed order:
// Ana's first visit (the splash, the connect screen, the first password, then everything a
// member with files does), then Ben's (the manual hub address, sign-in kept for the next start,
// an empty office, the next start asking for his password again, signing out). Each screen is
// reached through the running application as its user reaches it.
class ScreenTour {
public:
    static constexpr QSize kWindowSize{1280, 720};

    // `samples` holds the local files that the tour picks for uploads and PDF jobs; `opened`
    // what the stand-in for the system's opener was handed.
    ScreenTour(ScreenDriver& driver, TourHub& hub, ScriptedFileDialogs& dialogs,
               const QDir& samples, std::shared_ptr<RecordingOpener::Log> opened);
    ~ScreenTour();

    void run();

private:
    // A fresh application window, splash first, with no one signed in.
    void startApplication();
    void waitForSplashToHandOver();

    void firstVisitConnect();
    void firstPassword();
    void filesAndFolders();
    void uploads();
    void fileActions();
    // View's progress, a working copy changed on this computer, and a copy saved.
    void openingFiles();
    void formDialogs();
    void notifications();
    void gestures();
    void pdfTools();

    void returningVisitConnect();
    void signIn();
    void emptyOffice();
    // The next start with Ben kept signed in, his token no longer taken; then signing out.
    void keptSessionThenSignOut();

    // Waits until the signed-in member's three pages have loaded what they show first, and the
    // navigation's Alerts item has the name `alerts`, which tells the unread count.
    void waitForDashboard(int files, const QString& alerts);
    // Presses Enter, waits until `shown` is on the screen, and photographs it as `photo`.
    void enterAndPhotograph(const QString& shown, const QString& photo);
    // Does `act` while the hub holds back its answer to `method` `path`, photographs the screen
    // waiting for it as `photo` once the request has arrived, then lets the answer go.
    void photographWhileHeld(const QByteArray& method, const QString& path,
                             const std::function<void()>& act, const QString& photo,
                             const QStringList& expected);
    [[nodiscard]] std::function<void()> pressEnter();
    // Opens the action sheet of `file` in the list `listName`.
    void openActions(const QString& listName, const QString& file);
    [[nodiscard]] QString sample(const QString& name) const;

    ScreenDriver& m_driver;
    TourHub& m_hub;
    ScriptedFileDialogs& m_dialogs;
    QDir m_samples;
    std::shared_ptr<RecordingOpener::Log> m_opened;
    std::unique_ptr<QWidget> m_app;
};
