#pragma once

#include <QString>
#include <QWidget>

class Button;
class QLabel;

// The bar at the bottom of the Files screen that says a working copy was changed on this
// computer, and offers to upload it as a new file or to put the bar away.
class ChangedCopyBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPadding = 12;

    explicit ChangedCopyBar(QWidget* parent = nullptr);

    // Shows the bar for the copy at `path` of the file named `name`.
    void showFor(const QString& path, const QString& name);
    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] QString text() const;
    void setUploading(bool uploading);

    [[nodiscard]] Button* uploadButton() const { return m_upload; }
    [[nodiscard]] Button* dismissButton() const { return m_dismiss; }

signals:
    void uploadRequested(const QString& path);

private:
    QString m_path;
    QLabel* m_message;
    Button* m_upload;
    Button* m_dismiss;
};
