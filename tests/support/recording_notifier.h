#pragma once

#include "platform/desktop_notifier.h"

#include <QList>
#include <QPair>
#include <QString>

// Desktop notifications kept instead of shown: their title and message.
class RecordingNotifier final : public DesktopNotifier {
public:
    void notify(const QString& title, const QString& message) override {
        shown.append({title, message});
    }

    QList<QPair<QString, QString>> shown;
};
