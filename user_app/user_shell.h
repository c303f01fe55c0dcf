#pragma once

#include "features/connect/discovery_config.h"
#include "platform/session_store.h"
#include "services/api_service.h"

#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

// The stages of a run, in the order the user meets them. `resuming` comes first only where
// sessions can be kept: the kept one is read and tried before anything else shows. It shows
// again while the store takes in a sign-in or a sign-out.
enum class AppScreen { resuming, connect, setup, login, dashboard };

// The screen that owns the connection to the hub and walks the user through the stages. Its
// ApiService lives as long as the shell; every screen it creates borrows it. It has no hub until
// the connect screen's hub accepts the invite code, or a kept session names one. A member who
// ticks "Keep me signed in" is kept in the session store; the next start asks the kept hub for
// the member's files with the kept token and, when it accepts, opens the dashboard at once.
class UserShell : public QWidget {
    Q_OBJECT

public:
    // How long the kept hub may take to answer at start, as long as the search gives a candidate.
    static constexpr std::chrono::milliseconds kResumeLimit = DiscoveryConfig::kCandidateLimit;

    // Searches for the hub as DiscoveryConfig::standard() says; keeps sessions in the system's
    // credential store.
    explicit UserShell(QWidget* parent = nullptr);
    // Searches with `discovery`: tests keep the search on this machine. Keeps nothing, as on a
    // computer without a credential store.
    explicit UserShell(DiscoveryConfig discovery, QWidget* parent = nullptr);
    // Searches with `discovery` and keeps sessions in `store`, which it reads first.
    UserShell(DiscoveryConfig discovery, std::unique_ptr<SessionStore> store,
              QWidget* parent = nullptr);
    ~UserShell() override;

    [[nodiscard]] ApiService& api() { return _api; }
    [[nodiscard]] AppScreen screen() const { return _screen; }
    [[nodiscard]] const QString& inviteCode() const { return _inviteCode; }
    [[nodiscard]] const QString& displayName() const { return _displayName; }
    // The stage screen shown now.
    [[nodiscard]] QWidget* stageScreen() const { return m_stage; }

    // The stage screens report back through these.
    void _onInviteFound(const QString& displayName, const QString& inviteCode, bool firstTime);
    void _onSetupComplete(bool keepSignedIn);
    void _onLoginSuccess(bool keepSignedIn);
    // Forgets the kept session and starts again at the connect screen, with no hub and no token;
    // the screen comes once the store has forgotten it.
    QCoro::Task<> signOut();

private:
    void setState(const std::function<void()>& change);
    void refresh();
    [[nodiscard]] QWidget* createStageScreen();
    // The dashboard, once the store holds what the sign-in asked it to keep (or nothing).
    QCoro::Task<> signedIn(bool keepSignedIn);
    // The connect screen again, with a hub client that has no hub and no token.
    void startOver();

    // Reads the store and resumes what it kept, or moves on to the connect screen.
    QCoro::Task<> resume();
    QCoro::Task<> resumeWithToken(KeptSession kept);
    // Keeps what the store is to hold from now on; none: forgets.
    QCoro::Task<> keepInStore(std::optional<KeptSession> session);
    // Empties the copies of the member's files that View and Edit opened (those with changes not
    // uploaded stay): at signing out, and when a member other than the one they are of signs in.
    void emptyOpenFilesCache();
    // Empties them when they are of a member other than the one now signed in, whose they become.
    void claimOpenFiles();

    DiscoveryConfig m_discovery;
    std::unique_ptr<SessionStore> m_store;
    ApiService _api;
    AppScreen _screen = AppScreen::connect;
    QString _inviteCode;
    QString _displayName;
    // Whether a credential store answered the read at start.
    bool m_storeAvailable = false;
    // The sign-in screen follows a kept session: its box starts ticked.
    bool m_keptBefore = false;
    // The kept hub, tried first by the connect screen that follows a failed resume.
    QString m_firstCandidate;
    // The line that the next stage screen starts with.
    std::optional<QString> m_notice;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_stage = nullptr;
    AppScreen m_shownScreen = AppScreen::connect;
};
