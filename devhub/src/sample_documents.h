#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// Small but real documents for the demo office, so that every seeded file opens in the program
// that its name suggests.
namespace sample_documents {

// One page per entry of `pages`: a coloured title band, then the page's lines of text.
[[nodiscard]] QByteArray pdf(const QString& title, const std::vector<QStringList>& pages);
// A colour gradient, `width` by `height` pixels.
[[nodiscard]] QByteArray png(int width, int height);
// A word-processing document of plain paragraphs.
[[nodiscard]] QByteArray docx(const QStringList& paragraphs);
// A workbook with one sheet; numbers stay numbers, everything else is text.
[[nodiscard]] QByteArray xlsx(const std::vector<QVariantList>& rows);

} // namespace sample_documents
