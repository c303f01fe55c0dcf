#include "features/my_files/file_list.h"

#include "core/theme.h"
#include "core/ui/card_list_view.h"
#include "core/ui/icon_view.h"
#include "features/my_files/file_card.h"
#include "features/my_files/file_card_delegate.h"
#include "features/my_files/file_list_model.h"

#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

FileList::FileList(const QString& emptyMessage, EmptyStyle style, QWidget* parent)
    : QWidget(parent)
    , m_model(new FileListModel(this))
    , m_view(new CardListView(FileCardDelegate::kHalfGap, FileCard::kHeight / 2))
    , m_list(new RefreshableList(m_view))
    , m_empty(new QWidget)
    , m_message(new QLabel(emptyMessage))
    , m_stack(new QStackedLayout(this)) {
    m_view->setModel(m_model);
    m_view->setItemDelegate(new FileCardDelegate(m_view));
    m_view->setUniformItemSizes(true);
    connect(m_view, &CardListView::chosen, this,
            [this](const QModelIndex& index) { emit fileActivated(m_model->file(index.row())); });
    // On the focused card, without its sheet: open the file, or save a copy of it.
    const std::pair<QKeySequence, void (FileList::*)(const FileRecord&)> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), &FileList::openRequested},
        {QKeySequence(Qt::CTRL | Qt::Key_S), &FileList::saveRequested}};
    for (const auto& [sequence, signal] : keys) {
        auto* shortcut = new QShortcut(sequence, m_view);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, signal = signal] {
            const QModelIndex current = m_view->currentIndex();
            if (current.isValid())
                emit(this->*signal)(m_model->file(current.row()));
        });
    }

    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    if (style == EmptyStyle::IconAndMessage) {
        emptyLayout->addWidget(new IconView(QStringLiteral("folder_open"),
                                            Palette::tint(Role::muted, kEmptyIconOpacity),
                                            kEmptyIconSize),
                               0, Qt::AlignHCenter);
        emptyLayout->addSpacing(kEmptyGap);
    }
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    QPalette messagePalette = m_message->palette();
    messagePalette.setColor(QPalette::WindowText, Role::muted);
    m_message->setPalette(messagePalette);
    emptyLayout->addWidget(m_message);
    emptyLayout->addStretch();

    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    connect(m_model, &QAbstractItemModel::modelReset, this, &FileList::showCurrent);
    showCurrent();
}

void FileList::setFiles(const QList<FileRecord>& files) {
    m_source = QJsonArray();
    m_model->setFiles(files);
}

void FileList::setFiles(const QJsonArray& files) {
    // Equal lists compare at once when they share their data, as an unchanged state does.
    if (files == m_source && !files.isEmpty())
        return;
    m_model->setFiles(FileRecord::listOf(files));
    m_source = files;
}

void FileList::setOnRefresh(RefreshableList::RefreshHandler handler) {
    m_list->setOnRefresh(std::move(handler));
}

bool FileList::showsEmptyMessage() const {
    return m_stack->currentWidget() == m_empty;
}

QString FileList::emptyMessage() const {
    return m_message->text();
}

void FileList::showCurrent() {
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? m_empty : static_cast<QWidget*>(m_list));
}
