#include "user_shell.h"

#include "alert_watch.h"
#include "core/theme.h"
#include "core/ui/progress_ring.h"
#include "dashboard_with_nav.h"
#include "features/auth/login_screen.h"
#include "features/auth/setup_screen.h"
#include "features/auth/token_check.h"
#include "features/connect/connect_screen.h"
#include "features/my_files/open_files_cache.h"
#include "features/my_files/working_copies.h"
#include "platform/keychain_session_store.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace {

const QString kSignInAgain = QStringLiteral("Please sign in again");

// What shows while the kept session is read and tried: the page and a turning ring.
QWidget* resumingPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("resumingPage"));
    Palette::fill(*page, Role::background);
    auto* layout = new QVBoxLayout(page);
    auto* ring = new ProgressRing(page);
    ring->setColor(Role::accent);
    layout->addWidget(ring, 0, Qt::AlignCenter);
    return page;
}

// `discovery` with `first` probed before its own candidates.
DiscoveryConfig tryingFirst(DiscoveryConfig discovery, const QString& first) {
    if (!first.isEmpty()) {
        discovery.candidates.removeAll(first);
        discovery.candidates.prepend(first);
    }
    return discovery;
}

} // namespace

UserShell::UserShell(QWidget* parent)
    : UserShell(DiscoveryConfig::standard(), std::make_unique<KeychainSessionStore>(), parent) {}

UserShell::UserShell(DiscoveryConfig discovery, QWidget* parent)
    : UserShell(std::move(discovery), nullptr, parent) {}

UserShell::UserShell(DiscoveryConfig discovery, std::unique_ptr<SessionStore> store,
                     QWidget* parent)
    : QWidget(parent)
    , m_discovery(std::move(discovery))
    , m_store(std::move(store))
    , _screen(m_store ? AppScreen::resuming : AppScreen::connect)
    , m_layout(new QVBoxLayout(this))
    , m_shownScreen(_screen) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_stage = createStageScreen();
    m_layout->addWidget(m_stage);
    if (m_store)
        resume();
}

UserShell::~UserShell() = default;

void UserShell::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void UserShell::refresh() {
    // A change that keeps the stage leaves the current widget and its input alone.
    if (m_shownScreen == _screen)
        return;
    // A new stage replaces the old screen at once; the old one and its state are gone.
    m_shownScreen = _screen;
    QWidget* old = m_stage;
    m_stage = createStageScreen();
    // The old widget's layout item is handed back to be freed.
    delete m_layout->replaceWidget(old, m_stage);
    old->hide();
    // Deferred, since the stage change comes through a callback the old screen was given and may
    // still be running.
    old->deleteLater();
    m_stage->show();
}

QWidget* UserShell::createStageScreen() {
    // The line for the screen made now, and for no later one.
    const std::optional<QString> notice = std::exchange(m_notice, std::nullopt);
    switch (_screen) {
    case AppScreen::resuming:
        return resumingPage(this);
    case AppScreen::connect: {
        auto* screen = new ConnectScreen(
            _api,
            [this](const QString& displayName, const QString& inviteCode, bool firstTime) {
                _onInviteFound(displayName, inviteCode, firstTime);
            },
            tryingFirst(m_discovery, std::exchange(m_firstCandidate, QString())), this);
        if (notice)
            screen->showError(*notice);
        return screen;
    }
    case AppScreen::setup: {
        auto* screen = new SetupScreen(
            _api, _displayName, _inviteCode, [this](bool keep) { _onSetupComplete(keep); }, this);
        screen->offerToKeep(m_storeAvailable, m_keptBefore);
        return screen;
    }
    case AppScreen::login: {
        auto* screen = new LoginScreen(
            _api, _inviteCode, _displayName, [this](bool keep) { _onLoginSuccess(keep); }, this);
        screen->offerToKeep(m_storeAvailable, m_keptBefore);
        if (notice)
            screen->showError(*notice);
        return screen;
    }
    case AppScreen::dashboard:
        break;
    }
    auto* dashboard = new DashboardWithNav(_api, this);
    dashboard->setOnSignOut([this] { signOut(); });
    // The dashboard owns the watch; its tray's "Sign out" asks as the app bar's button does.
    auto* watch = new AlertWatch(*dashboard, _api, AlertWatch::Setup::system());
    watch->setOnSignOut([dashboard] { dashboard->askToSignOut(); });
    return dashboard;
}

void UserShell::_onInviteFound(const QString& displayName, const QString& inviteCode,
                               bool firstTime) {
    setState([&] {
        _displayName = displayName;
        _inviteCode = inviteCode;
        m_keptBefore = false;
        _screen = firstTime ? AppScreen::setup : AppScreen::login;
    });
}

void UserShell::_onSetupComplete(bool keepSignedIn) {
    signedIn(keepSignedIn);
}

void UserShell::_onLoginSuccess(bool keepSignedIn) {
    signedIn(keepSignedIn);
}

QCoro::Task<> UserShell::signedIn(bool keepSignedIn) {
    const QPointer<UserShell> self(this);
    claimOpenFiles();
    // Whoever was kept before is forgotten, unless this member takes their place. The store has
    // it before the dashboard shows: a window closed at once still finds the member kept.
    if (m_storeAvailable) {
        std::optional<KeptSession> kept;
        if (keepSignedIn && _api.token())
            kept = KeptSession{.hub = _api.hub().toString(),
                               .inviteCode = _inviteCode,
                               .displayName = _displayName,
                               .token = _api.token()};
        setState([&] { _screen = AppScreen::resuming; });
        co_await keepInStore(std::move(kept));
        if (!self)
            co_return;
    }
    setState([&] { _screen = AppScreen::dashboard; });
}

QCoro::Task<> UserShell::signOut() {
    const QPointer<UserShell> self(this);
    emptyOpenFilesCache();
    // Forgotten before the connect screen shows, so that a window closed then signs no one in.
    if (m_storeAvailable) {
        setState([&] { _screen = AppScreen::resuming; });
        co_await keepInStore(std::nullopt);
        if (!self)
            co_return;
    }
    startOver();
}

void UserShell::startOver() {
    setState([&] {
        ApiService fresh;
        fresh.setIdleLimit(_api.idleLimit());
        _api = fresh;
        _inviteCode.clear();
        _displayName.clear();
        m_keptBefore = false;
        _screen = AppScreen::connect;
    });
}

void UserShell::claimOpenFiles() {
    // The copies on this computer are of one member's files on one hub.
    const QString member = QString::fromLatin1(
        QCryptographicHash::hash((_api.hub().toString() + QLatin1Char('\n') + _inviteCode).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex());
    const OpenFilesCache cache;
    if (cache.member() != member) {
        emptyOpenFilesCache();
        cache.setMember(member);
    }
}

void UserShell::emptyOpenFilesCache() {
    OpenFilesCache().empty();
    // A working copy with changes not uploaded is the member's work, and stays.
    WorkingCopies::removeUnchanged();
}

QCoro::Task<> UserShell::resume() {
    const QPointer<UserShell> self(this);
    const SessionStore::Reading reading = co_await m_store->read();
    if (!self)
        co_return;
    m_storeAvailable = reading.available;
    std::optional<KeptSession> kept = reading.session;
    if (kept) {
        try {
            _api.setHub(QUrl(kept->hub, QUrl::StrictMode));
        } catch (const HubError&) {
            kept.reset(); // not a hub's address: as if nothing had been kept
        }
    }
    if (!kept) {
        setState([&] { _screen = AppScreen::connect; });
        co_return;
    }
    _inviteCode = kept->inviteCode;
    _displayName = kept->displayName;
    m_keptBefore = true;
    if (!kept->token) {
        m_notice = kSignInAgain;
        setState([&] { _screen = AppScreen::login; });
        co_return;
    }
    co_await resumeWithToken(*kept);
}

QCoro::Task<> UserShell::resumeWithToken(KeptSession kept) {
    const QPointer<UserShell> self(this);
    _api.setToken(kept.token);
    const TokenCheck check = co_await checkToken(_api, kResumeLimit);
    if (!self)
        co_return;
    switch (check.verdict) {
    case TokenCheck::Verdict::accepted:
        claimOpenFiles();
        setState([&] { _screen = AppScreen::dashboard; });
        break;
    case TokenCheck::Verdict::refused:
        // The hub and the code stay kept; the password is asked for again.
        _api.setToken(std::nullopt);
        kept.token.reset();
        keepInStore(kept);
        m_notice = kSignInAgain;
        setState([&] { _screen = AppScreen::login; });
        break;
    case TokenCheck::Verdict::unreachable:
    case TokenCheck::Verdict::failed:
        // The session stays kept for the next start; this run looks for the hub again.
        m_firstCandidate = kept.hub;
        m_notice = check.verdict == TokenCheck::Verdict::unreachable
                       ? QStringLiteral("Could not reach %1").arg(kept.hub)
                       : QStringLiteral("Could not connect: ") + check.failure;
        startOver();
        break;
    }
}

QCoro::Task<> UserShell::keepInStore(std::optional<KeptSession> session) {
    // The store's own calls never throw; what it did not take is simply not kept.
    if (session)
        co_await m_store->keep(std::move(*session));
    else
        co_await m_store->forget();
}
