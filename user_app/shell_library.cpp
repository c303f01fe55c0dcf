#include "shell_library.h"

#include "core/console.h"
#include "core/theme.h"
#include "ui_engine/ui_engine_app.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <utility>

ShellLibrary::ShellLibrary(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path)) {}

// A load still under way is waited for: the library's code must not be left half loaded.
ShellLibrary::~ShellLibrary() = default;

void ShellLibrary::loadWhenShown(QWidget* window) {
    window->installEventFilter(this);
}

bool ShellLibrary::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        watched->removeEventFilter(this);
        startLoading();
    }
    return false;
}

void ShellLibrary::startLoading() {
    if (m_load.valid())
        return;
    m_load = std::async(std::launch::async, [path = m_path.toUtf8()] {
        return reinterpret_cast<ShellFactoryFunction>(
            UiEngineAppLoadFunction(path.constData(), kShellFactoryFunction));
    });
}

std::unique_ptr<QWidget> ShellLibrary::createShell() {
    startLoading();
    const ShellFactoryFunction create = m_load.get();
    if (QWidget* shell = create ? create(&AppTheme::current()) : nullptr)
        return std::unique_ptr<QWidget>(shell);
    consoleLine(QStringLiteral("Could not load ") + m_path);
    auto page = std::make_unique<QLabel>(
        QStringLiteral("Tarnel cannot go on: a part of it is missing or damaged (%1). Install "
                       "Tarnel again.")
            .arg(m_path));
    page->setObjectName(QStringLiteral("shellMissing"));
    page->setAlignment(Qt::AlignCenter);
    page->setWordWrap(true);
    page->setMargin(32);
    page->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return page;
}
