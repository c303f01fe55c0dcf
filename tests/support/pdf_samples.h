#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

// Small PDFs written byte by byte, and what the tests read back from a PDF.
namespace pdf_samples {

// One page per size; each page fills a square in red (an RGB colour) or in grey.
[[nodiscard]] QByteArray make(const QList<QSize>& pageSizes, bool colour = true);

// The media box sizes of the pages, in order; empty when the bytes are not a readable PDF.
[[nodiscard]] QList<QSize> pageSizes(const QByteArray& pdf);
// The decoded content streams of all pages, one after another.
[[nodiscard]] QByteArray pageContents(const QByteArray& pdf);

} // namespace pdf_samples
