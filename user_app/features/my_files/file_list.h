#pragma once

#include "core/ui/card_list_view.h"
#include "core/ui/refreshable_list.h"
#include "features/my_files/file_record.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QWidget>

class FileListModel;
class QLabel;
class QStackedLayout;

// A list of file cards that the user pulls to refresh, or, while the list is empty, a centred
// message in its place.
class FileList : public QWidget {
    Q_OBJECT

public:
    enum class EmptyStyle {
        IconAndMessage, // a large open folder above the message
        MessageOnly,
    };

    static constexpr int kEmptyIconSize = 64;
    static constexpr qreal kEmptyIconOpacity = 0.3;
    static constexpr int kEmptyGap = 16;

    FileList(const QString& emptyMessage, EmptyStyle style, QWidget* parent = nullptr);

    void setFiles(const QList<FileRecord>& files);
    // The records of `files`, read again only when it is not the list last given.
    void setFiles(const QJsonArray& files);
    void setOnRefresh(RefreshableList::RefreshHandler handler);

    [[nodiscard]] FileListModel* model() const { return m_model; }
    [[nodiscard]] CardListView* view() const { return m_view; }
    [[nodiscard]] RefreshableList* refreshable() const { return m_list; }
    [[nodiscard]] bool showsEmptyMessage() const;
    [[nodiscard]] QString emptyMessage() const;

signals:
    // A card was clicked, or Enter was pressed on it.
    void fileActivated(const FileRecord& file);
    // Ctrl+O or Ctrl+S was pressed on a card.
    void openRequested(const FileRecord& file);
    void saveRequested(const FileRecord& file);

private:
    void showCurrent();

    FileListModel* m_model;
    CardListView* m_view;
    RefreshableList* m_list;
    QWidget* m_empty;
    QLabel* m_message;
    QStackedLayout* m_stack;
    QJsonArray m_source; // the list last given as JSON
};
