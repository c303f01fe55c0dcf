#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A failure message under a form's fields: an error icon and the text, in the danger colour on a
// faint band of it. The text is plain text, so a hub's own error text shows as written.
class ErrorBand : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPadding = 12;
    static constexpr qreal kRadius = 8;
    static constexpr int kIconSize = 20;
    static constexpr int kIconGap = 8;
    static constexpr qreal kTint = 0.1;

    explicit ErrorBand(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    [[nodiscard]] QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
};
