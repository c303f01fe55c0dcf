#include "platform/url_opener.h"

namespace {

class NoUrlOpener final : public UrlOpener {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return false; }
    QCoro::Task<bool> launch(QUrl) override { co_return false; }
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
