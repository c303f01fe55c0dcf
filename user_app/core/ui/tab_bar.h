#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class TabController;

// A row of fixed tabs of equal width over a thin divider, following a TabController: the selected
// label and the indicator under it are in the accent colour, the other labels muted. The
// indicator slides with the controller's position, so it follows dragged pages too.
class TabBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 48;
    static constexpr int kLabelPadding = 16;
    static constexpr qreal kIndicatorHeight = 3;
    static constexpr qreal kIndicatorInset = 2;
    static constexpr qreal kMinIndicatorWidth = 24;
    static constexpr int kDividerHeight = 1;

    // One tab per label; the controller's length should match.
    TabBar(TabController* controller, const QStringList& labels, QWidget* parent = nullptr);

    [[nodiscard]] int count() const { return int(m_tabs.size()); }
    // Also the tab's accessible name.
    void setTabText(int index, const QString& text);
    [[nodiscard]] QString tabText(int index) const;
    // The tab as a button, for focus and for tests.
    [[nodiscard]] QAbstractButton* tab(int index) const;
    [[nodiscard]] TabController* controller() const { return m_controller; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Tab;

    void layoutTabs();
    void refreshSelection();
    // The indicator under tab `index`, in the bar's coordinates.
    [[nodiscard]] QRectF indicatorRect(int index) const;

    TabController* m_controller;
    QList<Tab*> m_tabs;
};
