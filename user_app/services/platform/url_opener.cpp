/*
 * Keeps one process-wide opener that is never null: it starts as one that answers false, and
 * setting null brings that back. Setting another destroys the previous one, ending references from
 * instance().
 */
#include "services/platform/url_opener.h"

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
