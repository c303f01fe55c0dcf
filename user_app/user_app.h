#pragma once

#include "features/splash/splash_screen.h"

#include <QWidget>
#include <memory>

class QVBoxLayout;

// The application's root: installs the theme and shows the splash screen, which then gives its
// place for good to the screen that `shell` makes (the user shell).
class UserApp : public QWidget {
    Q_OBJECT

public:
    static constexpr int pageTransitionMs = 300;

    explicit UserApp(SplashScreen::ScreenFactory shell, QWidget* parent = nullptr);

    // The page shown now: the splash screen, then the user shell.
    [[nodiscard]] QWidget* home() const { return m_home; }

private:
    void replaceHome(std::unique_ptr<QWidget> page);

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_home = nullptr;
};
