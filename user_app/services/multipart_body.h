#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A multipart/form-data body: text fields first, then local files, all under the field name
// "files", read from disk while they are sent. It is a random-access device of known size, so the
// network layer can send it with a Content-Length and rewind it if it has to send it again.
class MultipartBody : public QIODevice {
    Q_OBJECT

public:
    // Name and value of a text field.
    using Fields = QList<QPair<QString, QString>>;

    // Opens every file and the device itself; throws FileError for the first file that cannot be
    // opened, before anything could be sent. `fields` go before the files, in their order.
    [[nodiscard]] static std::unique_ptr<MultipartBody>
    open(const QStringList& filePaths, const QByteArray& boundary, const Fields& fields = {});

    // The header lines of one part, ending in the empty line before the file's bytes.
    [[nodiscard]] static QByteArray partHeader(const QByteArray& boundary, const QString& fileName);
    // One whole text field: its header lines, its UTF-8 value and the line end after it.
    [[nodiscard]] static QByteArray fieldPart(const QByteArray& boundary, const QString& name,
                                              const QString& value);
    // The name a local path is sent under: its last component, cut at the last backslash if
    // there is one, else at the last slash.
    [[nodiscard]] static QString fileName(const QString& path);
    // A name as it appears between the quotes of a part header: ", CR and LF escaped.
    [[nodiscard]] static QByteArray quotedFileName(const QString& fileName);

    ~MultipartBody() override;

    [[nodiscard]] bool isSequential() const override { return false; }
    [[nodiscard]] qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override;
    [[nodiscard]] bool atEnd() const override { return m_offset >= m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // A stretch of the body: either fixed bytes or one whole file.
    struct Segment {
        qint64 start = 0;
        qint64 length = 0;
        QByteArray bytes;
        std::unique_ptr<QFile> file;
    };

    MultipartBody() = default;
    void append(Segment segment);
    qint64 failRead(const QFile& file);

    std::vector<Segment> m_segments;
    qint64 m_size = 0;
    qint64 m_offset = 0;
};
