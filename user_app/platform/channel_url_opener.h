#pragma once

#include "platform/url_opener.h"

#include <QJsonObject>

// Opens links through the native URL-launcher plug-in, over the engine's message channel.
class ChannelUrlOpener final : public UrlOpener {
public:
    static constexpr const char* channel = "tarnel/url_launcher";

    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url) override;
    QCoro::Task<bool> openFile(QString path) override;

private:
    static QCoro::Task<bool> call(QJsonObject message);
};
