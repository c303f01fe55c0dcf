#pragma once

#include "core/ui/pressable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

// One segment of a SegmentedButton: a checkable button whose accessible name is its label. The
// group is exclusive, so a click on the chosen segment keeps it chosen.
class Segment : public Pressable {
    Q_OBJECT

public:
    explicit Segment(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A choice of one among a few short options, side by side in one outlined pill. The chosen
// segment is tinted and shows a check mark. As any exclusive choice it is one stop of Tab, its
// chosen segment; the arrow keys change the choice, and Space or Enter chooses the focused one.
class SegmentedButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 40;
    static constexpr int kPadding = 12;
    static constexpr int kIconSize = 18;
    static constexpr int kIconGap = 8;
    static constexpr qreal kSelectedTint = 0.2;

    explicit SegmentedButton(const QStringList& labels, QWidget* parent = nullptr);

    [[nodiscard]] int currentIndex() const;
    // Chooses a segment without emitting chosen().
    void setCurrentIndex(int index);
    [[nodiscard]] QList<Segment*> segments() const { return m_segments; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user chose another segment.
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* m_group;
    QList<Segment*> m_segments;
    int m_shown = 0; // the segment chosen last, to tell a new choice from a repeated click
};
