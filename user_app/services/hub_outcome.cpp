#include "services/hub_outcome.h"

#include "services/hub_errors.h"

#include <QCoreApplication>
#include <exception>

QCoro::Task<HubOutcome> outcomeOf(QCoro::Task<QJsonObject> request) {
    // Filled in steps: GCC 12 mishandles a co_await inside a braced initializer.
    HubOutcome outcome;
    try {
        QJsonObject answer = co_await std::move(request);
        outcome.answer = std::move(answer);
    } catch (const std::exception& e) {
        outcome.error = errorText(e);
    } catch (...) {
        outcome.error = QCoreApplication::translate("HubOutcome", "Request failed");
    }
    co_return outcome;
}
