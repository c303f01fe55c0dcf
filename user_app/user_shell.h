#pragma once

#include "features/connect/discovery_config.h"
#include "services/api_service.h"

#include <QWidget>
#include <functional>

class QVBoxLayout;

// The stages of a run, in the order the user meets them.
enum class AppScreen { connect, setup, login, dashboard };

// The screen that owns the connection to the hub and walks the user through the stages. Its
// ApiService lives as long as the shell; every screen it creates borrows it. It has no hub until
// the connect screen's hub accepts the invite code.
class UserShell : public QWidget {
    Q_OBJECT

public:
    // Searches for the hub as DiscoveryConfig::standard() says.
    explicit UserShell(QWidget* parent = nullptr);
    // Searches with `discovery`: tests keep the search on this machine.
    explicit UserShell(DiscoveryConfig discovery, QWidget* parent = nullptr);
    ~UserShell() override;

    [[nodiscard]] ApiService& api() { return _api; }
    [[nodiscard]] AppScreen screen() const { return _screen; }
    [[nodiscard]] const QString& inviteCode() const { return _inviteCode; }
    [[nodiscard]] const QString& displayName() const { return _displayName; }
    // The stage screen shown now.
    [[nodiscard]] QWidget* stageScreen() const { return m_stage; }

    // The stage screens report back through these.
    void _onInviteFound(const QString& displayName, const QString& inviteCode, bool firstTime);
    void _onSetupComplete();
    void _onLoginSuccess();

private:
    void setState(const std::function<void()>& change);
    void refresh();
    [[nodiscard]] QWidget* createStageScreen();

    DiscoveryConfig m_discovery;
    ApiService _api;
    AppScreen _screen = AppScreen::connect;
    QString _inviteCode;
    QString _displayName;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_stage = nullptr;
    AppScreen m_shownScreen = AppScreen::connect;
};
