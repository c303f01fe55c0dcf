#include "platform/url_opener.h"

#include <QFileInfo>
#include <QSet>

namespace {

class NoUrlOpener final : public UrlOpener {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return false; }
    QCoro::Task<bool> launch(QUrl) override { co_return false; }
    QCoro::Task<bool> openFile(QString) override { co_return false; }
};

std::unique_ptr<UrlOpener>& registered() {
    static std::unique_ptr<UrlOpener> opener = std::make_unique<NoUrlOpener>();
    return opener;
}

} // namespace

UrlOpener& UrlOpener::instance() {
    return *registered();
}

void UrlOpener::setInstance(std::unique_ptr<UrlOpener> opener) {
    registered() = opener ? std::move(opener) : std::make_unique<NoUrlOpener>();
}

bool UrlOpener::isOpenable(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return false;
}

QCoro::Task<std::optional<QString>> UrlOpener::open(QUrl url) {
    if (!isOpenable(url))
        co_return QStringLiteral("Only http, https and mailto links can be opened.");
    UrlOpener& opener = instance();
    if (!co_await opener.canLaunch(url) || !co_await opener.launch(url))
        co_return QStringLiteral("No application could open the link.");
    co_return std::nullopt;
}

bool UrlOpener::runsAsProgram(const QString& path) {
    // What Windows runs or installs on a double click, and the shells' and desktops' own.
    static const QSet<QString> programs{"exe",        "com",
                                        "bat",        "cmd",
                                        "scr",        "pif",
                                        "msi",        "msp",
                                        "msix",       "appx",
                                        "appref-ms",  "application",
                                        "cpl",        "dll",
                                        "sys",        "drv",
                                        "ocx",        "hta",
                                        "jar",        "js",
                                        "jse",        "vbs",
                                        "vbe",        "wsf",
                                        "wsh",        "ws",
                                        "ps1",        "psm1",
                                        "psc1",       "msc",
                                        "lnk",        "url",
                                        "scf",        "reg",
                                        "inf",        "chm",
                                        "gadget",     "settingcontent-ms",
                                        "library-ms", "search-ms",
                                        "iqy",        "slk",
                                        "xll",        "sh",
                                        "bash",       "zsh",
                                        "csh",        "run",
                                        "bin",        "desktop",
                                        "appimage",   "py",
                                        "pl",         "rb",
                                        "command",    "app",
                                        "pkg",        "deb",
                                        "rpm",        "apk"};
    // Windows ignores dots and blanks at the end of a name.
    QString name = QFileInfo(path).fileName();
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && programs.contains(name.mid(dot + 1).toLower());
}

QCoro::Task<std::optional<QString>> UrlOpener::openLocal(QString path) {
    if (runsAsProgram(path))
        co_return QStringLiteral(
            "%1 could run as a program, so Tarnel does not open it. Use Save a copy to keep it.")
            .arg(QFileInfo(path).fileName());
    UrlOpener& opener = instance();
    const bool opened = co_await opener.openFile(path);
    if (!opened)
        co_return QStringLiteral("No application could open %1").arg(QFileInfo(path).fileName());
    co_return std::nullopt;
}
