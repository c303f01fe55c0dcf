/*
 * Lists the PNG names of both folders, then decodes and compares each shared name, and last
 * reports the names without a counterpart. One counter runs through all of these steps and rises
 * at most once per name, so it is both the return value and the choice of closing line. A file
 * that fails to load or differs in size is counted and skipped before any pixel is read.
 */
#include "image_compare.h"

#include <QImage>
#include <QRect>
#include <QStringList>
#include <algorithm>

namespace {

QStringList photographsIn(const QDir& dir) {
    return dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

// The number of pixels that differ, and the smallest rectangle that holds them all.
struct Difference {
    qint64 pixels = 0;
    QRect box;
};

// Both images must have the same size and hold 32-bit pixels, since `a`'s bounds also drive the
// reads from `b`. The edges start inverted, so the first differing pixel sets all four.
Difference differenceOf(const QImage& a, const QImage& b) {
    Difference difference;
    int left = a.width(), top = a.height(), right = -1, bottom = -1;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] == rowB[x])
                continue;
            ++difference.pixels;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Both corners are inclusive: differences at x 3 and x 7 give a width of 5. With no difference
    // the box stays null.
    if (difference.pixels > 0)
        difference.box = QRect(QPoint(left, top), QPoint(right, bottom));
    return difference;
}

QString sizeText(const QImage& image) {
    return QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
}

} // namespace

int compareFolders(const QDir& first, const QDir& second, QTextStream& out) {
    const QStringList inFirst = photographsIn(first);
    const QStringList inSecond = photographsIn(second);
    int differing = 0;
    for (const QString& name : inFirst) {
        if (!inSecond.contains(name))
            continue;
        // One QRgb per pixel, whatever format the file decodes to, is what the row casts in
        // differenceOf rely on. An image that failed to load stays null through the conversion.
        const QImage a = QImage(first.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(second.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        if (a.isNull() || b.isNull()) {
            out << name << ": cannot be read as an image\n";
            ++differing;
            continue;
        }
        if (a.size() != b.size()) {
            out << name << ": sizes differ, " << sizeText(a) << " and " << sizeText(b) << '\n';
            ++differing;
            continue;
        }
        const Difference difference = differenceOf(a, b);
        out << name << ": " << difference.pixels << " pixels differ";
        if (difference.pixels > 0) {
            const QRect& box = difference.box;
            out << ", within x " << box.x() << ", y " << box.y() << ", " << box.width() << "x"
                << box.height();
            ++differing;
        }
        out << '\n';
    }
    const auto reportMissing = [&](const QStringList& names, const QStringList& other,
                                   const QDir& dir) {
        for (const QString& name : names) {
            if (other.contains(name))
                continue;
            out << name << ": only in " << QDir::toNativeSeparators(dir.path()) << '\n';
            ++differing;
        }
    };
    reportMissing(inFirst, inSecond, first);
    reportMissing(inSecond, inFirst, second);
    // At zero every name has its counterpart, so the first folder's count holds for both; two
    // empty folders are identical with 0 photographs.
    out << (differing == 0
                ? QStringLiteral("The two sets are identical: %1 photographs.\n")
                      .arg(inFirst.size())
                : QStringLiteral("%1 photographs differ or have no counterpart.\n").arg(differing));
    out.flush();
    return differing;
}
