#include "services/result_download.h"

#include "services/part_file.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

constexpr int kHttpOk = 200;

const QString invalidName = QStringLiteral("Invalid file name from hub");

// The longest file name, in UTF-8 bytes, that the usual file systems take (Windows counts UTF-16
// units, never more than the UTF-8 bytes).
constexpr qsizetype kMaxNameBytes = 255;
// An extension longer than this is no extension worth keeping when a name is shortened.
constexpr qsizetype kMaxKeptExtensionBytes = 20;

qsizetype utf8Size(QStringView text) {
    return text.toUtf8().size();
}

// `head` + `tail` when that fits in a file name. Otherwise `head` is cut, at the end of a whole
// character, and followed by "~" and 8 hex digits of the hash of `whole`, so that two long names
// that differ only past the cut still end up apart.
QString fittedName(const QString& head, const QString& tail, const QString& whole) {
    if (utf8Size(head) + utf8Size(tail) <= kMaxNameBytes)
        return head + tail;
    const QString tag =
        QLatin1Char('~') +
        QString::fromLatin1(
            QCryptographicHash::hash(whole.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    qsizetype room = kMaxNameBytes - utf8Size(tail) - tag.size();
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, head);
    qsizetype cut = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0;
         next = characters.toNextBoundary()) {
        room -= utf8Size(QStringView(head).mid(cut, next - cut));
        if (room < 0)
            break;
        cut = next;
    }
    return head.left(cut) + tag + tail;
}

} // namespace

QString ResultDownload::savedName(const QString& hubName) {
    const qsizetype cut =
        std::max(hubName.lastIndexOf(QLatin1Char('/')), hubName.lastIndexOf(QLatin1Char('\\')));
    const QString name = hubName.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw DownloadError(invalidName);
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || QStringView(u"<>:\"|?*").contains(c))
            throw DownloadError(invalidName);

    // Windows opens a device for these names, whatever extension follows.
    QString stem = name.section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    static const QStringList devices = [] {
        QStringList list{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                         QStringLiteral("NUL")};
        for (int n = 1; n <= 9; ++n)
            list << QStringLiteral("COM%1").arg(n) << QStringLiteral("LPT%1").arg(n);
        return list;
    }();
    if (devices.contains(stem, Qt::CaseInsensitive))
        throw DownloadError(invalidName);

    // Too long to be saved as it is: shortened, keeping the extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool keepExtension =
        dot > 0 && utf8Size(QStringView(name).mid(dot)) <= kMaxKeptExtensionBytes;
    return keepExtension ? fittedName(name.left(dot), name.mid(dot), name)
                         : fittedName(name, QString(), name);
}

QByteArray ResultDownload::tokenSegment(const QString& token) {
    if (token.isEmpty() || token == QLatin1String(".") || token == QLatin1String(".."))
        throw DownloadError(QStringLiteral("Invalid download token from hub"));
    return QUrl::toPercentEncoding(token);
}

QString ResultDownload::partName(const QString& name) {
    const QString tag =
        QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    return fittedName(QLatin1Char('.') + name, QStringLiteral(".tarnel-") + tag + ".part", name);
}

bool ResultDownload::isPartName(const QString& fileName) {
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.tarnel-[0-9a-f]{8}\\.part$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return ours.match(fileName).hasMatch();
}

QCoro::Task<QString> ResultDownload::toFolder(ApiService& api, QString token, QString hubName,
                                              QString folder, Progress progress) {
    const QString name = savedName(hubName);
    const QUrl url =
        api.urlFor(QStringLiteral("/api/pdf/download/") + QString::fromLatin1(tokenSegment(token)));
    const QString target = folder + QLatin1Char('/') + name;

    PartFile part(folder + QLatin1Char('/') + partName(name), std::move(progress));
    const HubExchange::Answer answer = co_await part.receive(api, url, {});
    if (answer.status != kHttpOk)
        throw DownloadError(QStringLiteral("Download failed (%1)").arg(answer.status));
    part.commit(target);
    co_return target;
}
