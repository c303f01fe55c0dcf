#include "url_launcher/url_launcher_plugin.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

UrlLauncherOpener customOpener = nullptr;
void* customOpenerUserData = nullptr;

// A link that may be handed to the system: a well-formed http or https URL with a host, or a
// mailto URL with an address. Everything else (files, scripts, other schemes) is refused.
bool canLaunch(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    // The address sits in the path of a mailto URL, which has no host: a bare "mailto:" has an
    // empty path and is refused.
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return false;
}

bool open(const QString& text) {
    // The UTF-8 copy lives only until the call returns, so an opener that needs the link later
    // must copy it.
    if (customOpener)
        return customOpener(text.toUtf8().constData(), customOpenerUserData);
    return QDesktopServices::openUrl(QUrl(text, QUrl::StrictMode));
}

// A file or folder on this computer that the application saved and asks to have opened with the
// system's application for its type: only an absolute path to one that exists.
bool openLocal(const QString& path) {
    const QFileInfo where(path);
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !(where.isFile() || where.isDir()))
        return false;
    const QUrl url = QUrl::fromLocalFile(where.absoluteFilePath());
    if (customOpener)
        return customOpener(url.toString(QUrl::FullyEncoded).toUtf8().constData(),
                            customOpenerUserData);
    return QDesktopServices::openUrl(url);
}

QJsonObject answer(const QByteArray& message) {
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject())
        return {{"error", "the message is not a JSON object"}};
    const QJsonObject request = document.object();
    const QString method = request.value("method").toString();
    if (method == u"openFile") {
        if (!request.value("path").isString())
            return {{"error", "path must be a string"}};
        return {{"result", openLocal(request.value("path").toString())}};
    }
    if (method != u"canLaunch" && method != u"launch")
        return {{"error", "unknown method"}};
    if (!request.value("url").isString())
        return {{"error", "url must be a string"}};
    const QString url = request.value("url").toString();
    const bool allowed = canLaunch(url);
    if (method == u"canLaunch")
        return {{"result", allowed}};
    return {{"result", allowed && open(url)}};
}

void onMessage(UiEngineMessengerRef messenger, const UiEngineMessage* message, void*) {
    const QByteArray reply =
        QJsonDocument(answer(QByteArray(reinterpret_cast<const char*>(message->message),
                                        qsizetype(message->message_size))))
            .toJson(QJsonDocument::Compact);
    // Without a handle there is nobody to reply to, but the request has been carried out all the
    // same.
    if (message->response_handle)
        UiEngineMessengerSendResponse(messenger, message->response_handle,
                                      reinterpret_cast<const uint8_t*>(reply.constData()),
                                      size_t(reply.size()));
}

} // namespace

extern "C" {

void UrlLauncherPluginRegisterWithRegistrar(UiEnginePluginRegistrarRef registrar) {
    UiEngineMessengerRef messenger = UiEnginePluginRegistrarGetMessenger(registrar);
    if (!messenger)
        return;
    UiEngineMessengerSetCallback(messenger, URL_LAUNCHER_CHANNEL, onMessage, nullptr);
}

void UrlLauncherPluginSetOpener(UrlLauncherOpener opener, void* user_data) {
    customOpener = opener;
    customOpenerUserData = opener ? user_data : nullptr;
}

} // extern "C"
