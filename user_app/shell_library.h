#pragma once

#include <QObject>
#include <QString>
#include <future>
#include <memory>

class QWidget;
struct ThemeData;

// The function of the shell's library that makes the user shell, with the theme that the
// application installed: that library holds its own copy of the theme's code.
using ShellFactoryFunction = QWidget* (*)(const ThemeData* theme);
inline constexpr char kShellFactoryFunction[] = "tarnel_shell_create";

// The shell's library, shell.so beside the application library: everything after the splash
// screen, with the hub client, Qt Network and the keychain. It loads on a thread of its own once
// the window has shown its first frame, so that loading it costs that frame nothing, and it is
// asked for the shell when the splash screen hands over.
class ShellLibrary final : public QObject {
public:
    ShellLibrary(QString path, QObject* parent = nullptr);
    ~ShellLibrary() override;

    // Starts loading the library when `window` is first shown.
    void loadWhenShown(QWidget* window);
    // The user shell, once the library has loaded (waiting for it if it is still loading); when
    // it cannot be loaded, a page that says so.
    [[nodiscard]] std::unique_ptr<QWidget> createShell();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startLoading();

    QString m_path;
    std::future<ShellFactoryFunction> m_load;
};
