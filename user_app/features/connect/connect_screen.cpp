#include "features/connect/connect_screen.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/error_band.h"
#include "core/ui/icon.h"
#include "core/ui/radio_list.h"
#include "core/ui/scroll_column.h"
#include "core/ui/status_badge.h"
#include "core/ui/surface.h"
#include "core/ui/text_field.h"
#include "core/ui/text_style.h"
#include "services/api_service.h"
#include "services/hub_json.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kSectionSpacing = 16;
constexpr int kHeaderSpacing = 12;
constexpr int kSmallIconSize = 18;
constexpr int kSmallIconGap = 8;
constexpr int kPanelPadding = 16;
constexpr int kPanelSpacing = 12;
constexpr qreal kManualFillTint = 0.06;
constexpr qreal kManualEdgeTint = 0.5;
constexpr int kInvitePixelSize = 18;
constexpr qreal kInviteLetterSpacing = 3;
constexpr int kIpStretch = 3;
constexpr int kPortStretch = 1;
// Room for five digits in a narrow window.
constexpr int kPortMinWidth = 96;

const QString kDefaultPort = QStringLiteral("8080");
const QString kInvalidCode = QStringLiteral("Invalid invite code");

QLabel* iconLabel(const QString& name, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(kSmallIconSize, kSmallIconSize);
    // `parent` is dereferenced here, so it must not be null.
    label->setPixmap(Icon::pixmap(name, color, kSmallIconSize, *parent));
    return label;
}

// Probes `url` with `probe`; any failure counts as "no hub there".
QCoro::Task<bool> hubAnswersAt(DiscoveryConfig::Prober probe, QString url,
                               std::chrono::milliseconds limit) {
    // Exceptions become false here, so the search can go on to the next address without a try
    // block round each probe.
    try {
        co_return answersAsHub(co_await probe(url, limit));
    } catch (...) {
        co_return false;
    }
}

// The message for a failed invite lookup.
QString lookupFailure(const std::exception& error) {
    // The order decides the message: an unreachable hub is told by the error's type, an unknown
    // code by its text, and what remains keeps its own wording behind a prefix. A text with "404"
    // in it gives the invalid-code message, while one with "500" alone falls through to the last
    // line.
    if (const auto* network = dynamic_cast<const NetworkError*>(&error);
        network && network->hubUnreachable())
        return QStringLiteral("Cannot reach the office hub. Check the IP address and port.");
    const QString text = QString::fromUtf8(error.what());
    // By design, "404" anywhere in the text counts as an unknown code, not only as a status.
    if (text.contains(kInvalidCode) || text.contains(QLatin1String("404")))
        return kInvalidCode;
    return QStringLiteral("Could not connect: ") + errorText(error);
}

} // namespace

ConnectScreen::ConnectScreen(ApiService& api, InviteFound onInviteFound, DiscoveryConfig discovery,
                             QWidget* parent)
    : QWidget(parent)
    , m_api(api)
    , m_onInviteFound(std::move(onInviteFound))
    , m_discovery(std::move(discovery)) {
    // The widgets must exist before refresh writes to them, and before the search, which can
    // change the state while this constructor is still running.
    buildWidgets();
    refresh();
    // Not awaited: the call returns at the search's first wait, and the event loop carries the
    // rest.
    _autoDiscover();
}

// A search still on its way finds the screen gone and stops.
ConnectScreen::~ConnectScreen() = default;

void ConnectScreen::showError(const QString& error) {
    setState([&] { _error = error; });
}

void ConnectScreen::buildWidgets() {
    setAutoFillBackground(true);
    const ScrollColumn* scroll = ScrollColumn::fill(*this, kMaxWidth, kSectionSpacing);
    QWidget* column = scroll->column();
    QVBoxLayout* layout = scroll->columnLayout();
    // Made in this order, which is also the order of the keyboard focus.
    layout->addLayout(buildHeader(column));
    layout->addWidget(buildHubChoice(column));
    layout->addWidget(buildManualSection(column));
    buildInviteForm(column, layout);
}

// The badge, the title and the status line.
QLayout* ConnectScreen::buildHeader(QWidget* column) {
    auto* header = new QVBoxLayout;
    header->setSpacing(kHeaderSpacing);
    m_badge = new StatusBadge(column);
    header->addWidget(m_badge, 0, Qt::AlignHCenter);
    auto* title =
        textLabel(QStringLiteral("Tarnel"), TextStyle::Display, Role::primaryText, column);
    title->setAlignment(Qt::AlignCenter);
    header->addWidget(title);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(kSmallIconGap);
    // Equal stretches on both sides keep the icon and the text together in the middle of the row.
    statusRow->addStretch(1);
    m_statusIcon = iconLabel(QStringLiteral("check_circle"), Role::success, column);
    statusRow->addWidget(m_statusIcon, 0, Qt::AlignVCenter);
    m_statusText = textLabel(QString(), TextStyle::Body, Role::warning, column);
    m_statusText->setObjectName(QStringLiteral("statusLine"));
    m_statusText->setAlignment(Qt::AlignCenter);
    statusRow->addWidget(m_statusText, 0, Qt::AlignVCenter);
    statusRow->addStretch(1);
    header->addLayout(statusRow);
    return header;
}

// The choice between the hubs that the scan found.
QWidget* ConnectScreen::buildHubChoice(QWidget* column) {
    m_hubChoice = new Surface(Role::surface, Qt::transparent, column);
    m_hubChoice->setObjectName(QStringLiteral("hubChoice"));
    auto* choiceLayout = new QVBoxLayout(m_hubChoice);
    // The bottom margin is half the others, 8 px against 16.
    choiceLayout->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding,
                                     kPanelPadding / 2);
    choiceLayout->setSpacing(kPanelSpacing / 2);
    choiceLayout->addWidget(textLabel(QStringLiteral("Select hub:"), TextStyle::Body,
                                      Role::secondaryText, m_hubChoice));
    m_hubList = new RadioList(m_hubChoice);
    choiceLayout->addWidget(m_hubList);
    // A pick cuts the list down to the chosen address, and since refresh shows this panel for two
    // hubs or more, the panel then disappears.
    connect(m_hubList, &RadioList::chosen, this,
            [this](const QString& url) { _tryServerUrl(url); });
    return m_hubChoice;
}

// The manual address and port, with the test of the hub there.
QWidget* ConnectScreen::buildManualSection(QWidget* column) {
    m_manualSection = new Surface(Palette::tint(Role::warning, kManualFillTint),
                                  Palette::tint(Role::warning, kManualEdgeTint), column);
    m_manualSection->setObjectName(QStringLiteral("manualSection"));
    auto* manual = new QVBoxLayout(m_manualSection);
    manual->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    manual->setSpacing(kPanelSpacing);
    auto* manualHeader = new QHBoxLayout;
    manualHeader->setSpacing(kSmallIconGap);
    manualHeader->addWidget(
        iconLabel(QStringLiteral("info_outline"), Role::warning, m_manualSection));
    manualHeader->addWidget(textLabel(QStringLiteral("Can't find the hub automatically"),
                                      TextStyle::Body, Role::warning, m_manualSection),
                            1);
    manual->addLayout(manualHeader);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(kPanelSpacing);
    _ipController = new TextField(QStringLiteral("IP Address"), m_manualSection);
    _ipController->setObjectName(QStringLiteral("ipField"));
    _ipController->setHint(QStringLiteral("192.168.1.100"));
    fields->addWidget(_ipController, kIpStretch);
    _portController = new TextField(QStringLiteral("Port"), m_manualSection);
    _portController->setObjectName(QStringLiteral("portField"));
    _portController->setHint(kDefaultPort);
    // Real text and not just a hint, so a user who types only an address gets port 8080.
    _portController->setText(kDefaultPort);
    // The fields share the row 3 to 1. With 300 px to share, the port's quarter would be 75 px,
    // under its minimum of 96, so it gets 96 and the address field the other 204.
    _portController->setMinimumWidth(kPortMinWidth);
    fields->addWidget(_portController, kPortStretch);
    manual->addLayout(fields);
    // Enter walks through the section: from the address to the port, and from the port to the
    // test.
    connect(_ipController, &TextField::submitted, this,
            [this] { _portController->setFocus(Qt::TabFocusReason); });
    connect(_portController, &TextField::submitted, this, [this] { _testManualConnection(); });
    m_testButton =
        new Button(QStringLiteral("Test Connection"), Button::Style::Outlined, m_manualSection);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    m_testButton->setColor(Role::warning);
    manual->addWidget(m_testButton);
    connect(m_testButton, &Button::clicked, this, [this] { _testManualConnection(); });
    // The icon and the text sit in a widget of their own, so refresh can show or hide them as one.
    m_connectedRow = new QWidget(m_manualSection);
    auto* connectedLayout = new QHBoxLayout(m_connectedRow);
    connectedLayout->setContentsMargins(0, 0, 0, 0);
    connectedLayout->setSpacing(kSmallIconGap);
    connectedLayout->addWidget(
        iconLabel(QStringLiteral("check_circle"), Role::success, m_connectedRow));
    m_connectedText = textLabel(QString(), TextStyle::Body, Role::success, m_connectedRow);
    m_connectedText->setObjectName(QStringLiteral("connectedLine"));
    connectedLayout->addWidget(m_connectedText, 1);
    manual->addWidget(m_connectedRow);
    return m_manualSection;
}

// The invite code, the error band and the buttons under it, added to `layout`.
void ConnectScreen::buildInviteForm(QWidget* column, QVBoxLayout* layout) {
    _inviteController = new TextField(QStringLiteral("Invite Code"), column);
    _inviteController->setObjectName(QStringLiteral("inviteField"));
    _inviteController->setHint(QStringLiteral("VELTO-XXXXXX"));
    _inviteController->setPrefixIcon(QStringLiteral("vpn_key"));
    // Starts from the field's own font, so its family is kept. Absolute spacing is in pixels: 3
    // after each character makes a code of twelve characters 36 px wider than its glyphs alone.
    QFont codeFont = _inviteController->lineEdit()->font();
    codeFont.setPixelSize(kInvitePixelSize);
    codeFont.setBold(true);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, kInviteLetterSpacing);
    _inviteController->lineEdit()->setFont(codeFont);
    _inviteController->lineEdit()->setAlignment(Qt::AlignCenter);
    connect(_inviteController, &TextField::submitted, this, [this] { _connect(); });
    layout->addWidget(_inviteController);

    m_errorBand = new ErrorBand(column);
    m_errorBand->setObjectName(QStringLiteral("errorBand"));
    layout->addWidget(m_errorBand);

    m_connectButton = new Button(QStringLiteral("Connect"), Button::Style::Primary, column);
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    connect(m_connectButton, &Button::clicked, this, [this] { _connect(); });
    layout->addWidget(m_connectButton);

    m_manualButton = new Button(QStringLiteral("Can't find hub? Enter IP address manually"),
                                Button::Style::Text, column);
    m_manualButton->setObjectName(QStringLiteral("manualButton"));
    connect(m_manualButton, &Button::clicked, this, [this] {
        // The search goes on; its end still applies.
        setState([&] {
            // Clearing the flag gives back the invite field and the Connect button, which refresh
            // disables during a search. m_searchRun is not superseded, so a hub found later is
            // still taken.
            _isDiscovering = false;
            _showManual = true;
        });
    });
    layout->addWidget(m_manualButton, 0, Qt::AlignHCenter);

    m_enterManualButton = new Button(QStringLiteral("Enter IP address and port manually"),
                                     Button::Style::Text, column);
    m_enterManualButton->setObjectName(QStringLiteral("enterManualButton"));
    connect(m_enterManualButton, &Button::clicked, this,
            [this] { setState([&] { _showManual = true; }); });
    layout->addWidget(m_enterManualButton, 0, Qt::AlignHCenter);

    m_searchButton =
        new Button(QStringLiteral("Search for hub automatically"), Button::Style::Text, column);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setIconName(QStringLiteral("wifi_find"));
    connect(m_searchButton, &Button::clicked, this, &ConnectScreen::searchAgain);
    layout->addWidget(m_searchButton, 0, Qt::AlignHCenter);
}

// The lambda is called at once and not kept, so it may refer to the caller's locals.
void ConnectScreen::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void ConnectScreen::refresh() {
    const bool anyHub = !_discoveredHubs.isEmpty();
    if (_isDiscovering)
        m_badge->showProgress(Role::warning);
    else if (anyHub)
        m_badge->showIcon(QStringLiteral("check_circle"), Role::success);
    else
        m_badge->showIcon(QStringLiteral("wifi_tethering"), Role::accent);

    if (_isDiscovering) {
        m_statusText->setText(QStringLiteral("Searching for office hub on your network..."));
        setTextColor(m_statusText, Role::warning);
    } else if (anyHub) {
        m_statusText->setText(QStringLiteral("Hub found at ") + m_hubUrl);
        setTextColor(m_statusText, Role::success);
    } else {
        m_statusText->setText(QStringLiteral("No hub found. Enter the server details below."));
        setTextColor(m_statusText, Role::muted);
    }
    m_statusIcon->setVisible(!_isDiscovering && anyHub);
    fitStatusLine();

    m_hubList->setItems(_discoveredHubs);
    m_hubList->setCurrent(m_hubUrl);
    m_hubChoice->setVisible(_discoveredHubs.size() > 1);

    m_manualSection->setVisible(!anyHub || _showManual);
    m_testButton->setText(_hubFound ? QStringLiteral("Re-test Connection")
                                    : QStringLiteral("Test Connection"));
    m_testButton->setEnabled(!_isLoading);
    m_connectedRow->setVisible(_connectedUrl.has_value());
    m_connectedText->setText(QStringLiteral("Connected to ") + _connectedUrl.value_or(QString()));

    const bool inviteWasEnabled = _inviteController->isEnabled();
    _inviteController->setEnabled(!_isDiscovering);
    // The code is what the user types first: the field takes the keys once it takes input, unless
    // they are typing an address.
    if (!inviteWasEnabled && _inviteController->isEnabled() &&
        !qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        _inviteController->setFocus(Qt::OtherFocusReason);
    m_errorBand->setVisible(_error.has_value());
    m_errorBand->setMessage(_error.value_or(QString()));
    // Busy rather than disabled while a request runs: the button ignores clicks and shows the
    // white ring on its own colour.
    m_connectButton->setEnabled(!_isDiscovering);
    m_connectButton->setBusy(_isLoading);

    m_manualButton->setVisible(_isDiscovering);
    m_enterManualButton->setVisible(!_isDiscovering && !anyHub && !_showManual);
    m_searchButton->setVisible(_showManual && !anyHub);
}

void ConnectScreen::fitStatusLine() {
    // A wrapping label picks a width of its own, too narrow or too wide; the line is as wide as
    // its text while that fits the column beside the icon, and wraps only when it does not.
    const int column = std::min(kMaxWidth, width() - 2 * ScrollColumn::kPadding);
    // With a column of 400 px, the room is 400 - 18 - 8 = 374. A text 250 px long gets a width of
    // 251 and stays on one row; one of 500 px gets 374 and wraps. The lower bound of 0 keeps a
    // very narrow window from giving a negative width.
    const int room = std::max(0, column - kSmallIconSize - kSmallIconGap);
    const int oneRow = QFontMetrics(m_statusText->font()).horizontalAdvance(m_statusText->text());
    m_statusText->setFixedWidth(std::min(oneRow + 1, room));
}

void ConnectScreen::resizeEvent(QResizeEvent* event) {
    // The widget already has its new size when this event arrives, so width() in fitStatusLine is
    // current.
    QWidget::resizeEvent(event);
    fitStatusLine();
}

// Empty when no address is typed, whatever the port field holds. Callers test for that before they
// use the result.
QString ConnectScreen::_manualUrl() const {
    const QString ip = _ipController->text().trimmed();
    if (ip.isEmpty())
        return {};
    return QStringLiteral("http://") + ip + QLatin1Char(':') + _portController->text().trimmed();
}

QCoro::Task<> ConnectScreen::_autoDiscover() {
    const LatestRequest::Ticket run = m_searchRun.start();
    const QPointer<ConnectScreen> self(this);
    // The frame keeps its own copy of the configuration, so a probe never needs the screen.
    const DiscoveryConfig config = m_discovery;
    const auto superseded = [&] {
        return !self || !m_searchRun.isCurrent(run);
    };

    for (const QString& candidate : config.candidates) {
        const bool hub =
            co_await hubAnswersAt(config.probe, candidate, DiscoveryConfig::kCandidateLimit);
        if (superseded())
            co_return;
        if (hub) {
            setState([&] {
                m_hubUrl = candidate;
                _hubFound = true;
                _isDiscovering = false;
                _discoveredHubs = {candidate};
            });
            co_return;
        }
    }

    QStringList found;
    if (config.scanSubnets) {
        QStringList addresses;
        try {
            addresses = subnetScanUrls(config.listInterfaces());
        } catch (...) {
            addresses.clear(); // no interfaces, no scan
        }
        for (const QString& url : std::as_const(addresses)) {
            if (found.size() >= DiscoveryConfig::kMaxHubs)
                break;
            const bool hub = co_await hubAnswersAt(config.probe, url, DiscoveryConfig::kScanLimit);
            if (superseded())
                co_return;
            if (!hub)
                continue;
            found.append(url);
            if (found.size() == 1) {
                // The first hub is the one to use from now on; the scan looks for a few more.
                setState([&] {
                    m_hubUrl = url;
                    _hubFound = true;
                });
            }
        }
    }

    setState([&] {
        _isDiscovering = false;
        _discoveredHubs = found;
        _hubFound = !found.isEmpty();
        if (found.isEmpty())
            _showManual = true;
    });
}

void ConnectScreen::_tryServerUrl(const QString& url) {
    m_searchRun.supersede(); // the user's choice stands
    setState([&] {
        m_hubUrl = url;
        _hubFound = true;
        _showManual = false;
        _discoveredHubs = {url};
        _isDiscovering = false;
        _error.reset();
    });
}

void ConnectScreen::searchAgain() {
    // _discoveredHubs is not cleared, because the button that leads here is shown only while it is
    // empty.
    setState([&] {
        _showManual = false;
        _isDiscovering = true;
        _hubFound = false;
        _connectedUrl.reset();
        _error.reset();
    });
    // Started after the state is reset: the search may finish before this call returns, and its
    // result must not be overwritten by the reset.
    _autoDiscover();
}

QCoro::Task<> ConnectScreen::_testManualConnection() {
    const QPointer<ConnectScreen> self(this);
    const QString url = _manualUrl();
    if (url.isEmpty()) {
        setState([&] { _error = QStringLiteral("Enter the hub IP address"); });
        co_return;
    }
    setState([&] {
        _isLoading = true;
        _error.reset();
    });

    bool reached = false;
    bool initialized = false;
    try {
        const HealthAnswer answer = co_await probeHealth(url, kManualTestLimit);
        // Read before the status counts: a page that is not the hub's JSON means no hub here.
        const QJsonObject health = healthObject(answer.body);
        reached = true;
        initialized = answer.status == 200 && reportsInitializedHub(health);
    } catch (...) {
        reached = false;
    }
    if (!self)
        co_return;

    if (!reached) {
        setState([&] {
            _isLoading = false;
            _error = QStringLiteral("Cannot reach a hub at %1. Check the IP and port.").arg(url);
        });
    } else if (!initialized) {
        setState([&] {
            _isLoading = false;
            _error = QStringLiteral("Server not initialized or wrong address");
        });
    } else {
        // The tested hub stands: a search still running no longer applies, and its progress
        // display ends with it.
        m_searchRun.supersede();
        setState([&] {
            m_hubUrl = url;
            _hubFound = true;
            _isLoading = false;
            _connectedUrl = url;
            _showManual = false;
            _discoveredHubs = {url};
            _error.reset();
            _isDiscovering = false;
        });
    }
}

QCoro::Task<> ConnectScreen::_connect() {
    const QPointer<ConnectScreen> self(this);
    const QString code = _inviteController->text().trimmed().toUpper();
    if (code.isEmpty()) {
        setState([&] { _error = QStringLiteral("Enter your invite code"); });
        co_return;
    }
    if (!_hubFound && !_manualUrl().isEmpty()) {
        co_await _testManualConnection();
        if (!self || _error)
            co_return;
    }
    setState([&] {
        _isLoading = true;
        _error.reset();
    });

    // The code is checked with the hub on screen; the one that accepts it is the one to sign in
    // to, whatever the screen shows meanwhile. The shared client is aimed at it only then: the
    // lookup goes out on a client of its own, with no token, and with no hub (before any is
    // found) fails at once as an unreachable one.
    ApiService lookup;
    lookup.setIdleLimit(m_api.idleLimit());
    // Built before the co_await: GCC 12 rejects an initializer list inside one.
    const QJsonObject body{{QStringLiteral("inviteCode"), code}};
    std::optional<QString> failure;
    std::optional<std::pair<QString, bool>> accepted;
    try {
        if (!m_hubUrl.isEmpty())
            lookup.setHub(QUrl(m_hubUrl, QUrl::StrictMode));
        const QJsonObject answer =
            co_await lookup.post(QStringLiteral("/api/auth/lookup-invite"), body);
        if (HubJson::isTrue(answer.value(QStringLiteral("valid")))) {
            const std::optional<QString> name =
                HubJson::optionalText(answer.value(QStringLiteral("displayName")));
            if (!name)
                throw TypeError(QStringLiteral("The hub's answer gives no display name."));
            accepted.emplace(*name, HubJson::isTrue(answer.value(QStringLiteral("isFirstTime"))));
        } else {
            failure = kInvalidCode;
        }
    } catch (const std::exception& e) {
        failure = lookupFailure(e);
    }
    if (!self)
        co_return;

    if (!accepted) {
        setState([&] {
            _error = failure;
            _isLoading = false;
        });
        co_return;
    }
    m_searchRun.supersede(); // the screen is left: no search result applies from now on
    m_api.setHub(lookup.hub());
    m_onInviteFound(accepted->first, code, accepted->second);
    if (self)
        setState([&] { _isLoading = false; });
}
