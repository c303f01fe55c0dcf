/*
 * Builds the scrolling page of one PDF tool and shows on it whatever Contents it is given. Input
 * leaves through the Actions callbacks: the page does not edit the file list or the folder itself
 * but waits for its owner to call refresh() with the new state. The constructor creates the fixed
 * widgets that refresh() fills, while file rows are made on demand by row() and later hidden and
 * reused rather than deleted. The query methods at the end read the widgets' own hidden flags, so
 * they answer for the page even when it is not on screen.
 */
#include "features/pdf_tools/tool_tab.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/card.h"
#include "core/ui/icon.h"
#include "core/ui/icon_button.h"
#include "core/ui/pressable.h"
#include "core/ui/progress_ring.h"
#include "core/ui/state_layer.h"
#include "core/ui/surface.h"
#include "core/ui/text_style.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The pixmap is drawn once, for the label's pixel ratio and the colour at the time of the call; it
// does not follow later changes of either.
QLabel* iconLabel(const QString& iconName, const QColor& color, int size) {
    auto* label = new QLabel;
    label->setFixedSize(size, size);
    label->setPixmap(Icon::pixmap(iconName, color, QSize(size, size), label->devicePixelRatioF()));
    return label;
}

} // namespace

// One line of text cut with an ellipsis where it does not fit; the whole text is its accessible
// name.
class ToolTab::ElidedLabel : public QLabel {
public:
    ElidedLabel() {
        // File names and folders are shown as typed: with automatic detection, a name that
        // contains markup could be rendered as rich text.
        setTextFormat(Qt::PlainText);
        // Ignoring the width hint lets the layout give the label any width, so a long path is cut
        // instead of widening the column. minimumSizeHint() below removes the lower bound for the
        // same reason.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setFullText(const QString& text) {
        m_text = text;
        setAccessibleName(text);
        elide();
    }
    [[nodiscard]] const QString& fullText() const { return m_text; }

    [[nodiscard]] QSize minimumSizeHint() const override {
        return {0, QLabel::minimumSizeHint().height()};
    }

protected:
    // The text is cut to the current width, so each new width needs a new cut.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Cuts from m_text, not from text(), which may already be shortened; that way the missing part
    // comes back when the label grows.
    void elide() { setText(fontMetrics().elidedText(m_text, Qt::ElideRight, width())); }

    QString m_text;
};

// The bordered area that opens the file picker when clicked, and takes PDFs dropped on it.
class ToolTab::BrowseArea : public Pressable {
public:
    static constexpr int kHeight = 148;
    static constexpr int kIconSize = 48;
    static constexpr qreal kRadius = 12;
    static constexpr qreal kBorder = 1.5;
    static constexpr qreal kFill = 0.05;
    static constexpr qreal kBorderTint = 0.5;

    // The title is stored as the button's text, which paintEvent() draws and assistive tools read.
    // The fixed height is what paintEvent() centres its contents in.
    explicit BrowseArea(std::function<void(const QStringList&)> drop)
        : m_drop(std::move(drop)) {
        setText(tr("Tap to browse PDFs"));
        setAccessibleName(text());
        setAccessibleDescription(hint());
        setAcceptDrops(true);
        setFixedHeight(kHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    [[nodiscard]] static QString hint() { return tr("Only .pdf files accepted"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor edge = isEnabled() ? Role::accent : Role::muted;
        // The pen is centred on the outline, so the rectangle moves in by half its width, 0.75 on
        // each side; otherwise the outer half of the border would be clipped by the widget.
        const QRectF area =
            QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
        // The tint adds up: a base of 0.05, the layer for the button's current state, and the
        // pressed amount while a drag hovers, so a drag stands out even without a mouse press.
        qreal fill = kFill + stateLayer();
        if (m_dragging)
            fill += StateLayer::kPressed;
        painter.setPen(
            QPen(Palette::tint(edge, m_dragging ? 1.0 : kBorderTint), kBorder, Qt::DashLine));
        painter.setBrush(Palette::tint(edge, fill));
        painter.drawRoundedRect(area, kRadius, kRadius);

        QFont title = textFont(TextStyle::BodyLarge, font());
        title.setWeight(QFont::Medium);
        const QFont small = textFont(TextStyle::Caption, font());
        const int titleHeight = QFontMetrics(title).height();
        const int smallHeight = QFontMetrics(small).height();
        constexpr int gap = 8;
        // Centres the icon, title and hint as one block. With a title 20 high and a hint 16 high,
        // the block takes 48 + 8 + 20 + 4 + 16 = 96 of the 148, so it starts at 26, the title at
        // 82 and the hint at 106, leaving 26 below.
        const int top = (height() - kIconSize - gap - titleHeight - 4 - smallHeight) / 2;
        painter.drawPixmap(QPointF((width() - kIconSize) / 2.0, top),
                           Icon::pixmap(QStringLiteral("picture_as_pdf"), edge, kIconSize, *this));
        const int titleTop = top + kIconSize + gap;
        painter.setFont(title);
        painter.setPen(isEnabled() ? Role::primaryText : Role::muted);
        painter.drawText(QRect(0, titleTop, width(), titleHeight), Qt::AlignCenter, text());
        painter.setFont(small);
        painter.setPen(Role::muted);
        painter.drawText(QRect(0, titleTop + titleHeight + 4, width(), smallHeight),
                         Qt::AlignCenter, hint());
    }

    // Accepts a drag that carries at least one local file, whatever its type; the extension is not
    // looked at here, so the receiver of the drop has to filter. An ignored enter event means that
    // no drop follows.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!isEnabled() || localPaths(*event->mimeData()).isEmpty())
            return event->ignore();
        m_dragging = true;
        update();
        event->acceptProposedAction();
    }

    void dragLeaveEvent(QDragLeaveEvent*) override {
        m_dragging = false;
        update();
    }

    // Qt sends no leave event when a drag ends in a drop, so the highlight is cleared here as
    // well, even if the drop is then refused.
    void dropEvent(QDropEvent* event) override {
        m_dragging = false;
        update();
        const QStringList paths = localPaths(*event->mimeData());
        // Tested again because the area can have been disabled after the drag entered, when a job
        // started.
        if (!isEnabled() || paths.isEmpty())
            return event->ignore();
        event->acceptProposedAction();
        m_drop(paths);
    }

private:
    // Web addresses and other URLs that are not local files are skipped, so a mixed drag yields
    // just its local paths.
    static QStringList localPaths(const QMimeData& data) {
        QStringList paths;
        for (const QUrl& url : data.urls())
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                paths.append(url.toLocalFile());
        return paths;
    }

    std::function<void(const QStringList&)> m_drop;
    bool m_dragging = false;
};

// One chosen file: the PDF mark, the name and the icon that removes it.
struct ToolTab::FileRow {
    static constexpr int kHeight = 48;

    QWidget* widget = nullptr;
    ElidedLabel* name = nullptr;
    IconButton* remove = nullptr;
};

ToolTab::ToolTab(const QString& title, const QString& description, const QString& iconName,
                 int minimumFiles, Actions actions, QWidget* parent)
    : QScrollArea(parent)
    , m_minimumFiles(minimumFiles)
    , m_actions(std::move(actions)) {
    setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width and may grow beyond its height. With the horizontal
    // bar switched off, anything wider would be out of reach, which is why long names and paths
    // use ElidedLabel.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);
    layout->addWidget(buildHeader(title, description, iconName));
    if (title.contains(QLatin1String("Grayscale")))
        layout->addWidget(buildBatchNote());
    layout->addWidget(buildFolderRow());
    // The area gets its own copy of the drop callback. It is taken from m_actions because the
    // parameter was already moved from in the initializer list.
    m_browse = new BrowseArea(m_actions.drop);
    connect(m_browse, &QAbstractButton::clicked, this, [this] { m_actions.browse(); });
    layout->addWidget(m_browse);
    layout->addWidget(buildFileList());
    layout->addWidget(buildBottom(iconName));
    // Takes up the spare height on a tall window, so the cards stay together at the top.
    layout->addStretch();
    // Comes last because a scroll area expects the layout to be in place when it is given the
    // widget. It also takes ownership of the content.
    setWidget(content);
}

// m_fileRows holds FileRow by value, and that type is complete only in this source file, so the
// destructor has to be defined here and not in the header.
ToolTab::~ToolTab() = default;

QWidget* ToolTab::buildHeader(const QString& title, const QString& description,
                              const QString& iconName) {
    auto* card = new Card;
    auto* row = new QHBoxLayout;
    row->setSpacing(kPadding);
    row->addWidget(iconLabel(iconName, Role::accent, kHeaderIconSize), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* heading = textLabel(title, TextStyle::BodyLarge, Role::primaryText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    texts->addWidget(heading);
    texts->addWidget(textLabel(description, TextStyle::Body, Role::muted));
    row->addLayout(texts, 1);
    card->contentLayout()->addLayout(row);
    return card;
}

QWidget* ToolTab::buildBatchNote() {
    // A faint accent band, as the design tints notes and badges.
    auto* note = new Surface(Palette::tint(Role::accent, kNoteTint));
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("burst_mode"), Role::accent, kNoteIconSize), 0,
                   Qt::AlignTop);
    row->addWidget(textLabel(tr("Batch mode: select multiple PDFs — all will be converted to B/W "
                                "and saved to your chosen folder."),
                             TextStyle::Caption, Role::secondaryText),
                   1);
    return note;
}

QWidget* ToolTab::buildFolderRow() {
    auto* card = new Card;
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(iconLabel(QStringLiteral("folder"), Role::warning, kFolderIconSize));
    m_folderLabel = new ElidedLabel;
    m_folderLabel->setFont(textFont(TextStyle::Body, m_folderLabel->font()));
    row->addWidget(m_folderLabel, 1);
    m_folderButton = new Button(tr("Browse"), Button::Style::Text);
    m_folderButton->setIconName(QStringLiteral("folder_open"));
    connect(m_folderButton, &QAbstractButton::clicked, this, [this] { m_actions.folder(); });
    row->addWidget(m_folderButton);
    // This replaces the card's margins as a whole, so the room for its shadow is added back to the
    // inner spacing.
    card->contentLayout()->setContentsMargins(Card::shadowMargins() + QMargins(16, 6, 6, 6));
    card->contentLayout()->addLayout(row);
    return card;
}

// Heading and rows share one parent widget, so refresh() can hide the whole section at once when
// no file is chosen. m_rows starts empty and is filled by row().
QWidget* ToolTab::buildFileList() {
    m_list = new QWidget;
    auto* layout = new QVBoxLayout(m_list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* listHead = new QWidget;
    auto* head = new QHBoxLayout(listHead);
    head->setContentsMargins(0, 0, 0, 0);
    m_count = textLabel(QString(), TextStyle::Label, Role::secondaryText);
    head->addWidget(m_count, 1);
    m_clear = new Button(tr("Clear all"), Button::Style::Text);
    m_clear->setIconName(QStringLiteral("close"));
    m_clear->setColor(Role::danger);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_actions.clear(); });
    head->addWidget(m_clear);
    layout->addWidget(listHead);

    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    layout->addLayout(m_rows);
    return m_list;
}

// The busy view and the run button take turns in the same column: refresh() shows one and hides
// the other. The outcome text sits below them and appears only when no job runs.
QWidget* ToolTab::buildBottom(const QString& iconName) {
    auto* bottom = new QWidget;
    auto* layout = new QVBoxLayout(bottom);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_busyView = new QWidget;
    auto* busy = new QVBoxLayout(m_busyView);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(12);
    m_spinner = new ProgressRing;
    m_spinner->setDiameter(kSpinnerDiameter);
    m_spinner->setColor(Role::accent);
    m_spinner->setAccessibleName(tr("Working"));
    busy->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_progressText = textLabel(QString(), TextStyle::Body, Role::muted);
    m_progressText->setAlignment(Qt::AlignCenter);
    busy->addWidget(m_progressText);
    layout->addWidget(m_busyView);

    m_run = new Button(QString(), Button::Style::Primary);
    m_run->setIconName(iconName);
    m_run->setFixedHeight(kRunButtonHeight);
    m_run->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_run, &QAbstractButton::clicked, this, [this] { m_actions.run(); });
    layout->addWidget(m_run);

    m_finalText = textLabel(QString(), TextStyle::Body, Role::success);
    m_finalText->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_finalText);
    return bottom;
}

// Returns the row at a position, first making as many as are needed: asking for index 4 with two
// rows present creates rows 2, 3 and 4. The index must not be negative. The reference is good
// until the next call that adds a row, since the list may then move its elements.
ToolTab::FileRow& ToolTab::row(int index) {
    while (m_fileRows.size() <= index) {
        FileRow fileRow;
        fileRow.widget = new Surface(AppTheme::current().card.color);
        fileRow.widget->setFixedHeight(FileRow::kHeight);
        auto* layout = new QHBoxLayout(fileRow.widget);
        layout->setContentsMargins(12, 0, 4, 0);
        layout->setSpacing(12);
        layout->addWidget(iconLabel(QStringLiteral("picture_as_pdf"), Role::danger, kRowIconSize));
        fileRow.name = new ElidedLabel;
        fileRow.name->setFont(textFont(TextStyle::Body, fileRow.name->font()));
        setTextColor(fileRow.name, Role::primaryText);
        layout->addWidget(fileRow.name, 1);
        fileRow.remove = new IconButton(QStringLiteral("close"), QString());
        // The button is tied to a position, not to a file. That stays right because refresh()
        // writes file i into row i each time: after b is removed from a, b, c, row 1 shows c and
        // row 2 is hidden.
        const auto at = int(m_fileRows.size());
        // The callback can lead straight back into refresh() while this button is still emitting
        // its signal. Surplus rows are hidden and not deleted there, so the button outlives its
        // own click.
        connect(fileRow.remove, &QAbstractButton::clicked, this,
                [this, at] { m_actions.remove(at); });
        layout->addWidget(fileRow.remove);
        m_rows->addWidget(fileRow.widget);
        m_fileRows.append(fileRow);
    }
    return m_fileRows[index];
}

// Derives every visible part from the given contents alone, apart from m_wasBusy, which remembers
// the last busy state to detect a job's start or end. It can be called at any time and repeatedly
// with the same contents.
void ToolTab::refresh(const Contents& contents) {
    const bool busy = contents.busy;
    if (contents.outputDir) {
        m_folderLabel->setFullText(*contents.outputDir);
        setTextColor(m_folderLabel, Role::primaryText);
    } else {
        m_folderLabel->setFullText(tr("No output folder selected"));
        setTextColor(m_folderLabel, Role::muted);
    }
    m_folderButton->setEnabled(!busy);
    m_browse->setEnabled(!busy);

    const auto count = int(contents.fileNames.size());
    m_list->setVisible(count > 0);
    m_count->setText(tr("%1 file(s) selected").arg(count));
    m_clear->setEnabled(!busy);
    for (int i = 0; i < count; ++i) {
        FileRow& entry = row(i);
        const QString& name = contents.fileNames[i];
        entry.name->setFullText(name);
        entry.remove->setToolTip(tr("Remove %1").arg(name));
        entry.remove->setAccessibleName(entry.remove->toolTip());
        entry.remove->setEnabled(!busy);
        entry.widget->show();
    }
    // Rows left over from a longer list keep their old names, but hidden, and the query methods
    // skip them.
    for (qsizetype i = count; i < m_fileRows.size(); ++i)
        m_fileRows[i].widget->hide();

    // Busy and running are separate: a job can be busy before it has reported a status, or with an
    // older outcome still set. The spinner then shows without text.
    const bool running = contents.status && contents.status->kind == JobStatus::Kind::Running;
    m_busyView->setVisible(busy);
    m_progressText->setVisible(busy && running);
    m_progressText->setText(busy && running ? contents.status->text : QString());
    m_run->setVisible(!busy);
    m_run->setText(contents.buttonLabel);
    // Both conditions are needed: two files on the merge tab without an output folder still leave
    // the button disabled.
    m_run->setEnabled(count >= m_minimumFiles && contents.outputDir.has_value());

    // A status of the running kind is not shown as an outcome once busy is false. Any ended kind
    // other than Succeeded gets the danger colour.
    const bool ended = !busy && contents.status && !running;
    m_finalText->setVisible(ended);
    m_finalText->setText(ended ? contents.status->text : QString());
    if (ended)
        setTextColor(m_finalText, contents.status->kind == JobStatus::Kind::Succeeded
                                      ? Role::success
                                      : Role::danger);

    // A job that starts or ends shows its progress or its outcome, however far up the tab was
    // scrolled.
    if (busy != m_wasBusy) {
        m_wasBusy = busy;
        QWidget* news = busy ? m_busyView : m_finalText;
        // The column's new height first, so that the scroll range holds the shown part.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // A job may end without a status text; the outcome label is then hidden and the run
        // button, which is back, is scrolled to instead.
        ensureWidgetVisible(news->isHidden() ? m_run : news);
    }
}

QWidget* ToolTab::browseArea() const {
    return m_browse;
}

// Gives null for an index outside the rows made so far and also for a hidden spare row: with three
// rows made and one file shown, index 1 has no button.
IconButton* ToolTab::removeButton(int index) const {
    if (index < 0 || index >= m_fileRows.size() || m_fileRows[index].widget->isHidden())
        return nullptr;
    return m_fileRows[index].remove;
}

QString ToolTab::folderText() const {
    return m_folderLabel->fullText();
}

// isHidden() reports whether the widget itself was hidden. isVisible() would also be false
// whenever the page is in the background, and the answer would then depend on the selected tab.
QString ToolTab::countText() const {
    return m_list->isHidden() ? QString() : m_count->text();
}

// The progress text wins while a job runs; otherwise the outcome is returned, or an empty string
// when neither is shown.
QString ToolTab::statusText() const {
    if (!m_progressText->isHidden() && !m_busyView->isHidden())
        return m_progressText->text();
    return m_finalText->isHidden() ? QString() : m_finalText->text();
}

// Reads the full names, not the shortened ones on screen, in the order of the file list.
QStringList ToolTab::shownFileNames() const {
    QStringList names;
    for (const FileRow& entry : m_fileRows)
        if (!entry.widget->isHidden())
            names.append(entry.name->fullText());
    return names;
}

bool ToolTab::showsSpinner() const {
    return !m_busyView->isHidden();
}
