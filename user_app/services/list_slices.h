#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

// Where the entries of one long list lie in the text of a JSON answer, so that the list can be
// parsed a slice at a time rather than into one document: the document of a listing of many
// files takes several times the memory of its text, and all of it at once.
struct ListSlices {
    // A run of whole entries of the list with the commas between them: the text from `begin` to
    // `end` of the answer holds `entries` entries.
    struct Slice {
        qsizetype begin = 0;
        qsizetype end = 0;
        qsizetype entries = 0;
    };
    // The answer with the list emptied (`"files":[]`).
    QByteArray rest;
    QList<Slice> slices;
};

// The list under `key` (UTF-8, as the answer writes it) of the JSON object that `body` holds, cut
// into slices of at most `entriesPerSlice` entries. Nothing when `body` is not plainly such an
// object with such a list: the key twice, a key written with escapes, a value under `key` that is
// not a list, text that is not JSON where the cuts are made. Whatever the slices and the rest hold
// is still to be parsed; a caller that gets nothing parses the answer whole.
[[nodiscard]] std::optional<ListSlices> sliceList(QByteArrayView body, QByteArrayView key,
                                                  qsizetype entriesPerSlice);
