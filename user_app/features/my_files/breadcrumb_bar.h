#pragma once

#include "features/my_files/row_scroll_area.h"

#include <QJsonArray>
#include <QList>
#include <optional>

class QAbstractButton;
class QHBoxLayout;

// The path of the open folder: a "Root" link, then each step of the path as a link after a small
// chevron, the open folder's own step in white and semi-bold. A path wider than the window
// scrolls sideways and shows its end.
class BreadcrumbBar : public RowScrollArea {
    Q_OBJECT

public:
    static constexpr int kSidePadding = 16;
    static constexpr int kVerticalPadding = 8;
    static constexpr int kLinkHeight = 32;
    static constexpr int kHomeIconSize = 18;
    static constexpr int kChevronSize = 16;

    explicit BreadcrumbBar(QWidget* parent = nullptr);

    // `breadcrumb` holds the path's entries in order; entries that are not objects are left out.
    void setPath(const QJsonArray& breadcrumb, std::optional<qint64> currentFolderId);

    [[nodiscard]] QAbstractButton* rootLink() const { return m_root; }
    // The entries' links, in order.
    [[nodiscard]] const QList<QAbstractButton*>& links() const { return m_links; }
    // Whether the link of `index` is drawn as the open folder.
    [[nodiscard]] bool isCurrent(int index) const;

signals:
    void rootChosen();
    void folderChosen(qint64 id);

private:
    void showEnd();

    QHBoxLayout* m_layout;
    QAbstractButton* m_root;
    QList<QWidget*> m_pathWidgets; // chevrons and links after the root
    QList<QAbstractButton*> m_links;
    QList<bool> m_current;
    QJsonArray m_shown;
    std::optional<qint64> m_shownCurrent;
    bool m_pathChanged = false;
};
