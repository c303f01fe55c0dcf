#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One icon as a widget of its size, painted sharp at the pixel ratio of the screen it is on.
// Decoration only: the text beside it says what it means.
class IconView : public QWidget {
    Q_OBJECT

public:
    IconView(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QColor m_color;
    int m_size;
};
