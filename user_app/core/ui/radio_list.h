#pragma once

#include <QList>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

// One row of a RadioList: a radio mark and a one-line label. Its accessible name is the label.
class RadioItem : public QRadioButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 48;
    static constexpr int kStateLayerSize = 40;
    static constexpr int kMarkSize = 20;
    static constexpr qreal kRingWidth = 2;
    static constexpr int kDotSize = 10;
    static constexpr int kLabelGap = 8;

    explicit RadioItem(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override;
    // A click never clears the mark: a choice is changed by choosing another row.
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;
};

// A choice of one text among a few, one row each, in the order given. Rows are made again only
// when the texts change, so a refresh with the same texts keeps focus where it is.
class RadioList : public QWidget {
    Q_OBJECT

public:
    explicit RadioList(QWidget* parent = nullptr);

    void setItems(const QStringList& items);
    [[nodiscard]] QStringList items() const { return m_items; }

    // Marks the row whose text equals `item`; none when no row does.
    void setCurrent(const QString& item);
    [[nodiscard]] QString current() const { return m_current; }

    [[nodiscard]] QList<RadioItem*> rows() const { return m_rows; }

signals:
    // The user chose a row that was not the current one.
    void chosen(const QString& item);

private:
    void choose(RadioItem* row);

    QVBoxLayout* m_layout;
    QStringList m_items;
    QList<RadioItem*> m_rows;
    QString m_current;
};
