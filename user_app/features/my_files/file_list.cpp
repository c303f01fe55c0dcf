#include "features/my_files/file_list.h"

#include "core/theme.h"
#include "core/ui/icon.h"
#include "core/ui/scroll_bar.h"
#include "features/my_files/file_card.h"
#include "features/my_files/file_card_delegate.h"
#include "features/my_files/file_list_model.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The list of cards, with room above the first and below the last.
class CardListView : public QListView {
public:
    CardListView() {
        setViewportMargins(0, FileCardDelegate::kHalfGap, 0, FileCardDelegate::kHalfGap);
    }
};

// The large open folder above an empty list's message, painted sharp at the screen's pixel ratio.
class EmptyIcon : public QWidget {
public:
    EmptyIcon() { setFixedSize(FileList::kEmptyIconSize, FileList::kEmptyIconSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).drawPixmap(
            0, 0,
            Icon::pixmap(QStringLiteral("folder_open"),
                         Palette::tint(Role::muted, FileList::kEmptyIconOpacity),
                         FileList::kEmptyIconSize, *this));
    }
};

} // namespace

FileList::FileList(const QString& emptyMessage, EmptyStyle style, QWidget* parent)
    : QWidget(parent)
    , m_model(new FileListModel(this))
    , m_view(new CardListView)
    , m_list(new RefreshableList(m_view))
    , m_empty(new QWidget)
    , m_message(new QLabel(emptyMessage))
    , m_stack(new QStackedLayout(this)) {
    m_view->setModel(m_model);
    m_view->setItemDelegate(new FileCardDelegate(m_view));
    m_view->setUniformItemSizes(true);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBar(new ScrollBar(Qt::Vertical));
    m_view->verticalScrollBar()->setSingleStep(FileCard::kHeight / 2);
    m_view->setMouseTracking(true);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    // The cards lie on the screen's background, not on a field's fill.
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Base, Role::background);
    m_view->setPalette(palette);
    m_view->installEventFilter(this);
    connect(m_view, &QListView::clicked, this,
            [this](const QModelIndex& index) { emit fileActivated(m_model->record(index.row())); });

    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    if (style == EmptyStyle::IconAndMessage) {
        emptyLayout->addWidget(new EmptyIcon, 0, Qt::AlignHCenter);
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

void FileList::setFiles(const QJsonArray& files) {
    m_model->setFiles(files);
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

bool FileList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = m_view->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
            current.isValid()) {
            emit fileActivated(m_model->record(current.row()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
