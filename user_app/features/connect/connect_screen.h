#pragma once

#include "core/latest_request.h"
#include "features/connect/discovery_config.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ApiService;
class Button;
class ErrorBand;
class QLabel;
class QLayout;
class QVBoxLayout;
class RadioList;
class StatusBadge;
class TextField;

// The first stage: finds the hub on its own (or takes a typed address and port), then checks the
// user's invite code with it. The screen keeps the hub found, chosen or tested; the shared client
// is aimed at it once it accepts the code, which is then handed on through onInviteFound.
class ConnectScreen : public QWidget {
    Q_OBJECT

public:
    using InviteFound =
        std::function<void(const QString& displayName, const QString& inviteCode, bool firstTime)>;

    static constexpr int kMaxWidth = 420;
    static constexpr std::chrono::milliseconds kManualTestLimit{4000};

    // The search starts at once, with the candidates, interfaces and prober of `discovery`.
    ConnectScreen(ApiService& api, InviteFound onInviteFound, DiscoveryConfig discovery,
                  QWidget* parent = nullptr);
    ~ConnectScreen() override;

    // A line in the error band from the start, such as why a kept session did not resume.
    void showError(const QString& error);

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] const std::optional<QString>& error() const { return _error; }
    [[nodiscard]] bool isDiscovering() const { return _isDiscovering; }
    [[nodiscard]] bool showManual() const { return _showManual; }
    [[nodiscard]] bool hubFound() const { return _hubFound; }
    [[nodiscard]] const std::optional<QString>& connectedUrl() const { return _connectedUrl; }
    [[nodiscard]] const QStringList& discoveredHubs() const { return _discoveredHubs; }
    // The hub that the screen shows and would check a code with; empty until one is found.
    [[nodiscard]] const QString& hubUrl() const { return m_hubUrl; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWidgets();
    [[nodiscard]] QLayout* buildHeader(QWidget* column);
    [[nodiscard]] QWidget* buildHubChoice(QWidget* column);
    [[nodiscard]] QWidget* buildManualSection(QWidget* column);
    void buildInviteForm(QWidget* column, QVBoxLayout* layout);
    void fitStatusLine();
    void setState(const std::function<void()>& change);
    void refresh();

    // "http://{ip}:{port}" from the fields, or empty while the IP field is.
    [[nodiscard]] QString _manualUrl() const;
    QCoro::Task<> _autoDiscover();
    void _tryServerUrl(const QString& url);
    QCoro::Task<> _testManualConnection();
    QCoro::Task<> _connect();
    void searchAgain();

    // What the screen is given.
    ApiService& m_api;
    InviteFound m_onInviteFound;
    DiscoveryConfig m_discovery;
    // The current search; a hub tested or chosen and the screen left end it too. A search that is
    // no longer current probes no further and changes nothing.
    LatestRequest m_searchRun;

    // The hub found, chosen or tested, as the search or the user gave it.
    QString m_hubUrl;
    // State, by the design's names.
    bool _isLoading = false;
    std::optional<QString> _error;
    bool _isDiscovering = true;
    bool _showManual = false;
    bool _hubFound = false;
    std::optional<QString> _connectedUrl;
    QStringList _discoveredHubs;

    // Widgets, made once and refreshed from the state (the fields by the design's names).
    TextField* _inviteController = nullptr;
    TextField* _ipController = nullptr;
    TextField* _portController = nullptr;
    StatusBadge* m_badge = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
    QWidget* m_hubChoice = nullptr;
    RadioList* m_hubList = nullptr;
    QWidget* m_manualSection = nullptr;
    Button* m_testButton = nullptr;
    QWidget* m_connectedRow = nullptr;
    QLabel* m_connectedText = nullptr;
    ErrorBand* m_errorBand = nullptr;
    Button* m_connectButton = nullptr;
    Button* m_manualButton = nullptr;
    Button* m_enterManualButton = nullptr;
    Button* m_searchButton = nullptr;
};
