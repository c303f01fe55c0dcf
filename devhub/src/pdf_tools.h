#pragma once

#include <QString>
#include <optional>
#include <vector>

// The hub's PDF work: merging with qpdf, grayscale with Ghostscript. A document that cannot be
// read, or a result that does not come out whole, is refused with Refusal (422); no broken
// file is ever handed on.
namespace pdf_tools {

struct Document {
    QString name; // as the sender named it, for messages
    QString path;
};

// The number of pages of a readable PDF; throws Refusal for anything else.
[[nodiscard]] int pageCount(const Document& document);

// Writes the pages of `documents`, in order, as one PDF at `outputPath`.
void merge(const std::vector<Document>& documents, const QString& outputPath);

class Ghostscript {
public:
    explicit Ghostscript(QString program)
        : m_program(std::move(program)) {}

    // The version that the program reports, or nullopt when it cannot be run.
    [[nodiscard]] std::optional<QString> version() const;
    // Converts `document` (already checked, `pages` pages) to shades of grey.
    void toGrayscale(const Document& document, int pages, const QString& outputPath) const;

private:
    QString m_program;
};

} // namespace pdf_tools
