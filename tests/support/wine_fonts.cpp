/*
 * Builds a fontconfig file that leaves out directories holding a font without outlines. The roots
 * are walked once, and each file's table directory is read to find its fonts and look for an
 * outline table in each. Directories with a failing font are set aside, and of the others only the
 * topmost in each branch are named. The text goes to a temporary file written once per process.
 */
#include "support/wine_fonts.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <optional>

namespace {

// Reads a big-endian number, as these font files store them. A failed seek or a short read gives
// nullopt, which keeps a cut-off file apart from a value of 0.
std::optional<quint32> readUInt(QFile& file, qint64 offset, int size) {
    if (!file.seek(offset))
        return std::nullopt;
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return std::nullopt;
    return size == 2 ? qFromBigEndian<quint16>(bytes.constData())
                     : qFromBigEndian<quint32>(bytes.constData());
}

// The tables of the font at `offset`: true when one of them holds outlines, nullopt when the
// table directory is not all there.
std::optional<bool> hasOutlineTable(QFile& file, qint64 offset) {
    const std::optional<quint32> tables = readUInt(file, offset + 4, 2);
    if (!tables)
        return std::nullopt;
    for (quint32 i = 0; i < *tables; ++i) {
        // Records of 16 bytes, each starting with its tag, follow a 12-byte header: the third (i =
        // 2) of a font at 0 is at 12 + 32 = 44.
        if (!file.seek(offset + 12 + 16 * qint64(i)))
            return std::nullopt;
        const QByteArray tag = file.read(4);
        if (tag.size() != 4)
            return std::nullopt;
        if (tag == "glyf" || tag == "CFF " || tag == "CFF2")
            return true;
    }
    return false;
}

} // namespace

namespace WineFonts {

bool lacksOutlines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray tag = file.read(4);
    QList<qint64> fonts;
    if (tag == "ttcf") {
        const std::optional<quint32> count = readUInt(file, 8, 4);
        for (quint32 i = 0; count && i < *count; ++i) {
            // A collection lists its fonts' offsets, four bytes each, after 12 bytes of header:
            // the second is read at 16.
            const std::optional<quint32> offset = readUInt(file, 12 + 4 * qint64(i), 4);
            if (!offset)
                return false;
            fonts << *offset;
        }
    } else if (tag == QByteArray("\0\1\0\0", 4) || tag == "true" || tag == "OTTO") {
        fonts << 0;
    }
    for (const qint64 offset : fonts) {
        // Only a directory read to its end without an outline table counts; nullopt, from a
        // truncated one, does not equal false.
        if (hasOutlineTable(file, offset) == false)
            return true;
    }
    return false;
}

QString config(const QStringList& roots) {
    // Every directory of the roots, and those that hold a font lacking outlines.
    QStringList directories;
    QSet<QString> excluded;
    for (const QString& root : roots) {
        if (!QFileInfo(root).isDir())
            continue;
        // The iterator gives only what lies below the root, so the root is added separately.
        // Cleaned paths let parents be found by comparing text.
        directories << QDir::cleanPath(root);
        QDirIterator entries(root, QDir::AllEntries | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QFileInfo entry = entries.nextFileInfo();
            if (entry.isDir())
                directories << QDir::cleanPath(entry.filePath());
            else if (lacksOutlines(entry.filePath()))
                excluded << QDir::cleanPath(entry.path());
        }
    }
    // fontconfig reads a directory's subdirectories too: one is named only when nothing below it
    // is excluded, and only when its parent is not named already.
    const auto clean = [&excluded](const QString& directory) {
        // The added slash keeps siblings apart: an excluded /f/ab rules out /f but not /f/a.
        for (const QString& bad : excluded) {
            if (bad == directory || bad.startsWith(directory + '/'))
                return false;
        }
        return true;
    };
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\n"
                                  "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                  "<fontconfig>\n");
    for (const QString& directory : directories) {
        const QString parent = QFileInfo(directory).path();
        const bool parentNamed = directories.contains(parent) && clean(parent);
        // With /f, /f/a, /f/a/x and an excluded /f/b, /f drops out, /f/a is named, and /f/a/x is
        // left to it.
        if (clean(directory) && !parentNamed)
            text += "  <dir>" + directory.toHtmlEscaped() + "</dir>\n";
    }
    text += QStringLiteral("  <cachedir>/var/cache/fontconfig</cachedir>\n"
                           "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n"
                           "</fontconfig>\n");
    return text;
}

QString systemConfigFile() {
    // Static, so that the file stays until the process exits; `path` needs it built first.
    static QTemporaryDir directory;
    static const QString path = [] {
        const QString file = directory.filePath(QStringLiteral("fonts.conf"));
        QFile out(file);
        if (!directory.isValid() || !out.open(QIODevice::WriteOnly) ||
            out.write(config({QStringLiteral("/usr/share/fonts"),
                              QStringLiteral("/usr/local/share/fonts")})
                          .toUtf8()) < 0)
            qFatal("The fonts for Wine could not be written to %s", qPrintable(file));
        return file;
    }();
    return path;
}

} // namespace WineFonts
