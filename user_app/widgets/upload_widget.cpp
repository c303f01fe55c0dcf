#include "widgets/upload_widget.h"

#include "core/theme.h"
#include "core/ui/icon.h"
#include "core/ui/pressable.h"
#include "core/ui/progress_ring.h"
#include "core/ui/state_layer.h"
#include "core/ui/text_style.h"
#include "platform/file_dialogs.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The box of the idle area, or the failure shown in its place: an icon, a caption and a hint,
// painted on a faint tint of the box's colour. It is one button: a tap, Space or Enter picks files.
class UploadBox : public Pressable {
public:
    explicit UploadBox(QWidget* parent = nullptr)
        : Pressable(parent) {
        setObjectName(QStringLiteral("uploadBox"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // What the box shows: the accent's idle box, or a failure in the danger colour.
    void present(const QString& icon, const QString& caption, const QString& hint,
                 const QColor& color) {
        m_icon = icon;
        m_caption = caption;
        m_hint = hint;
        m_color = color;
        setAccessibleName(caption);
        setAccessibleDescription(hint);
        // Another caption may wrap into more or fewer lines and so need a different height;
        // update() alone would repaint in the old one.
        updateGeometry();
        update();
    }
    void setDragOver(bool over) {
        m_dragOver = over;
        update();
    }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // Adds up the same pieces, in the same order, that paintEvent() walks through with its
    // variable top. A change to one needs the same change in the other, or the drawing no longer
    // fits the box.
    [[nodiscard]] int heightForWidth(int width) const override {
        // The hint's line stays when there is no hint, so that the area keeps its height.
        return 2 * UploadWidget::kBoxPadding + UploadWidget::kIconSize + UploadWidget::kIconGap +
               captionRect(width).height() + UploadWidget::kHintGap +
               QFontMetrics(hintFont()).height();
    }
    [[nodiscard]] QSize sizeHint() const override {
        const int width = 320;
        return {width, heightForWidth(width)};
    }
    // As low as the caption on one line: a narrower box grows by its height for width.
    [[nodiscard]] QSize minimumSizeHint() const override {
        return {2 * UploadWidget::kBoxPadding + UploadWidget::kIconSize,
                heightForWidth(QWIDGETSIZE_MAX)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const qreal fill = m_dragOver ? UploadWidget::kDragFill : UploadWidget::kFill;
        painter.setPen(QPen(m_dragOver ? m_color : Palette::tint(m_color, UploadWidget::kEdge),
                            m_dragOver ? UploadWidget::kHighlightWidth : 1));
        painter.setBrush(Palette::tint(m_color, fill));
        painter.drawRoundedRect(box, UploadWidget::kBoxRadius, UploadWidget::kBoxRadius);
        if (const qreal layer = stateLayer(); layer > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::tint(m_color, layer));
            painter.drawRoundedRect(box, UploadWidget::kBoxRadius, UploadWidget::kBoxRadius);
        }
        if (StateLayer::hasVisibleFocus(*this)) {
            painter.setPen(QPen(m_color, UploadWidget::kHighlightWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, UploadWidget::kBoxRadius, UploadWidget::kBoxRadius);
        }

        int top = UploadWidget::kBoxPadding;
        const int iconSize = UploadWidget::kIconSize;
        painter.drawPixmap(QPoint((width() - iconSize) / 2, top),
                           Icon::pixmap(m_icon, m_color, iconSize, *this));
        top += iconSize + UploadWidget::kIconGap;

        const QRect caption = captionRect(width()).translated(0, top);
        painter.setFont(captionFont());
        // An empty hint is the sign of a failure: refresh() passes one only then, so the message
        // takes the danger colour here and the plain weight in captionFont().
        painter.setPen(m_hint.isEmpty() ? m_color : Role::primaryText);
        painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_caption);
        // QRect::bottom() is the last row inside the rectangle, hence the 1: a caption 20 high
        // that starts at 60 has its bottom at 79, and the next free row is 80.
        top = caption.bottom() + 1 + UploadWidget::kHintGap;
        if (!m_hint.isEmpty()) {
            painter.setFont(hintFont());
            painter.setPen(Role::muted);
            painter.drawText(QRect(0, top, width(), QFontMetrics(hintFont()).height()),
                             Qt::AlignHCenter | Qt::AlignTop, m_hint);
        }
    }

private:
    // Used for measuring and for painting alike, since a bolder weight is wider and may wrap
    // elsewhere.
    [[nodiscard]] QFont captionFont() const {
        QFont caption = textFont(TextStyle::BodyLarge, font());
        if (!m_hint.isEmpty())
            caption.setWeight(QFont::DemiBold);
        return caption;
    }
    [[nodiscard]] QFont hintFont() const { return textFont(TextStyle::Caption, font()); }
    // The caption's wrapped lines, centred, from the top of the text area.
    [[nodiscard]] QRect captionRect(int width) const {
        // At least 1, so a box narrower than its padding does not ask for a negative width. The
        // height of 1 << 16 (65536) stands for no limit, and only the measured height is used; the
        // width stays the full room, so that lines are centred in the box.
        const int room = std::max(width - 2 * UploadWidget::kBoxPadding, 1);
        const QRect needed = QFontMetrics(captionFont())
                                 .boundingRect(QRect(0, 0, room, 1 << 16),
                                               Qt::AlignHCenter | Qt::TextWordWrap, m_caption);
        return {UploadWidget::kBoxPadding, 0, room, needed.height()};
    }

    QString m_icon;
    QString m_caption;
    QString m_hint;
    QColor m_color;
    bool m_dragOver = false;
};

// A centred line of the progress view, one line high even while it is empty.
QLabel* progressLabel(TextStyle style, const QColor& color, const char* name) {
    QLabel* label = textLabel(QString(), style, color);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    label->setMinimumHeight(label->fontMetrics().height());
    return label;
}

// The local files of a drag, or nothing when it carries anything else (text, web links).
std::optional<QStringList> localPaths(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return std::nullopt;
    QStringList paths;
    // One entry that is not local turns the whole drag down: two files and a web link give
    // nothing, not two paths.
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return std::nullopt;
        paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

UploadWidget::UploadWidget(ApiService& api, std::function<void()> onUploaded, const QString& label,
                           QWidget* parent)
    : QWidget(parent)
    , m_api(api)
    , m_onUploaded(std::move(onUploaded))
    , m_label(label)
    , m_hold(new QTimer(this))
    , m_views(new QStackedWidget)
    , m_box(new UploadBox)
    , m_progressView(new QWidget)
    , m_ring(new ProgressRing)
    , m_percent(progressLabel(TextStyle::Body, Role::primaryText, "uploadPercent"))
    , m_status(progressLabel(TextStyle::Body, Role::secondaryText, "uploadStatus")) {
    // Set on the whole area rather than on the box, so one set of handlers serves both faces.
    setAcceptDrops(true);
    m_hold->setSingleShot(true);
    // Never early: the outcome stays the whole time.
    m_hold->setTimerType(Qt::PreciseTimer);
    connect(m_hold, &QTimer::timeout, this, &UploadWidget::endHold);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_views);
    m_views->addWidget(m_box);
    connect(m_box, &QAbstractButton::clicked, this, [this] { _pickAndUpload(); });

    m_progressView->setObjectName(QStringLiteral("uploadProgress"));
    // The box alone sets the area's height, so that nothing below moves when the ring comes.
    m_progressView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* progress = new QGridLayout(m_progressView);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setVerticalSpacing(kStatusGap);
    // The empty rows 0 and 3 share the spare height and so centre the rows between them. Ring and
    // percentage are put in the same cell, which places the figure inside the ring.
    progress->setRowStretch(0, 1);
    progress->setRowStretch(3, 1);
    m_ring->setDiameter(kRingDiameter);
    QFont percentFont = m_percent->font();
    percentFont.setWeight(QFont::Bold);
    m_percent->setFont(percentFont);
    m_ring->setColor(Role::accent);
    m_ring->setTrackColor(Palette::tint(Role::accent, kTrack));
    m_ring->setValue(0);
    progress->addWidget(m_ring, 1, 0, Qt::AlignCenter);
    progress->addWidget(m_percent, 1, 0, Qt::AlignCenter);
    progress->addWidget(m_status, 2, 0);
    m_views->addWidget(m_progressView);
    refresh();
}

UploadWidget::~UploadWidget() = default;

void UploadWidget::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void UploadWidget::refresh() {
    auto* box = static_cast<UploadBox*>(m_box);
    if (m_failed)
        box->present(QStringLiteral("error_outline"), _uploadStatus.value_or(QString()), QString(),
                     Role::danger);
    else
        box->present(QStringLiteral("cloud_upload"), m_label, tr("PDF, Word, Excel, Images & more"),
                     Role::accent);
    box->setDragOver(m_dragOver);

    m_ring->setValue(_progress);
    // Floored, so 100% waits for a _progress of 1; 0.999 gives 99%. The 1e-9 makes up for binary
    // fractions: 0.29 * 100 comes out just below 29 and would show as 28%.
    m_percent->setText(QStringLiteral("%1%").arg(int(std::floor(_progress * 100 + 1e-9))));
    m_status->setText(_uploadStatus.value_or(QString()));

    QWidget* shown = _uploading ? m_progressView : static_cast<QWidget*>(m_box);
    if (m_views->currentWidget() != shown) {
        // The keyboard focus stays with the area while it changes face.
        const bool focused = m_views->currentWidget()->hasFocus();
        // The focus was read before this call, as hiding the old page takes it away.
        m_views->setCurrentWidget(shown);
        if (focused)
            shown->setFocus(Qt::OtherFocusReason);
    }
}

// Raising m_session disowns an upload still under way: its later progress and answer fail the
// session test, so neither the area nor m_onUploaded hears of them. The request itself is not
// stopped here.
void UploadWidget::leave() {
    ++m_session;
    m_hold->stop();
    m_dragOver = false;
    setState([&] {
        _uploading = false;
        _progress = 0;
        _uploadStatus.reset();
        m_failed = false;
    });
}

QString UploadWidget::uploadPath() {
    return QStringLiteral("/api/files/upload");
}

QCoro::Task<> UploadWidget::_pickAndUpload() {
    if (!canStart())
        co_return;
    const QPointer<UploadWidget> self(this);
    QStringList picked;
    try {
        // Several files, any type, the dialog's own title and start folder.
        picked = FileDialogs::instance().pickFiles(window(), QString(), {});
    } catch (...) {
        co_return; // a dialog that failed to open picked nothing
    }
    // Asked a second time, because the widget may have been deleted or an upload started by other
    // means while the dialog was open.
    if (!self || picked.isEmpty() || !canStart())
        co_return;
    co_await upload(picked);
}

QCoro::Task<> UploadWidget::upload(QStringList filePaths) {
    const QPointer<UploadWidget> self(this);
    const quint64 session = ++m_session;
    m_hold->stop();
    const qsizetype picked = filePaths.size();
    setState([&] {
        _uploading = true;
        _progress = 0;
        _uploadStatus = tr("Uploading %1 file(s)...").arg(picked);
        m_failed = false;
    });

    ApiService::UploadOptions options;
    if (m_folderId)
        options.fields.append({QStringLiteral("folderId"), QString::number(*m_folderId)});
    options.onProgress = [self, session](qint64 sent, qint64 total) {
        if (self)
            self->showSent(session, sent, total);
    };
    std::optional<QString> failure;
    qsizetype count = picked;
    try {
        const QJsonObject answer = co_await m_api.uploadFiles(uploadPath(), filePaths, options);
        // Only the length of the hub's list is read; without one, every picked file counts.
        const QJsonValue files = answer.value(QStringLiteral("files"));
        if (files.isArray())
            count = files.toArray().size();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = tr("Upload failed");
    }
    if (!self || session != m_session)
        co_return; // the area left the screen, or this upload is not its own any more
    if (failure) {
        showFailure(tr("Failed: %1").arg(*failure));
        co_return;
    }
    setState([&] {
        _progress = 1;
        _uploadStatus = tr("%1 file(s) uploaded successfully!").arg(count);
    });
    m_hold->start(kSuccessHoldMs);
    if (m_onUploaded)
        m_onUploaded(); // not awaited: the opener's reload runs on its own
}

void UploadWidget::showSent(quint64 session, qint64 sent, qint64 total) {
    // Dropped are reports from an older session, those arriving after the outcome is shown, and
    // those without a known total, where a 0 would also mean dividing by zero.
    if (session != m_session || !_uploading || _progress >= 1 || total <= 0)
        return;
    // Bytes sent lead no further than kMostBeforeAnswer; only the hub's answer sets 1. 300 of 1200
    // bytes give 0.25, as long as the cap is higher. The test below keeps the ring from moving
    // backwards.
    const qreal part = std::min(qreal(sent) / qreal(total), kMostBeforeAnswer);
    if (part > _progress)
        setState([&] { _progress = part; });
}

// Shared by a failed upload and a dropped folder. With _uploading off, refresh() shows the box,
// and m_failed makes it carry the message.
void UploadWidget::showFailure(const QString& message) {
    setState([&] {
        _uploading = false;
        _progress = 0;
        _uploadStatus = message;
        m_failed = true;
    });
    m_hold->start(kFailureHoldMs);
}

// Reached by the timer or by the cancel key. Unlike leave() it keeps m_session, as no upload is
// under way then, and m_dragOver, so a drag hovering at that moment stays marked.
void UploadWidget::endHold() {
    setState([&] {
        _uploading = false;
        _progress = 0;
        _uploadStatus.reset();
        m_failed = false;
    });
}

void UploadWidget::keyPressEvent(QKeyEvent* event) {
    // The key is taken only while a failure is shown; otherwise it goes on to the base class, so
    // that a surrounding widget can still use it.
    if (m_failed && event->matches(QKeySequence::Cancel)) {
        event->accept();
        m_hold->stop();
        endHold();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UploadWidget::dragEnterEvent(QDragEnterEvent* event) {
    // After an ignored enter event Qt sends no drop here either, so the refusal is made before
    // anything is highlighted.
    if (!canStart() || !localPaths(event->mimeData()))
        return event->ignore();
    event->acceptProposedAction();
    m_dragOver = true;
    refresh();
}

void UploadWidget::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dragOver = false;
    refresh();
    QWidget::dragLeaveEvent(event);
}

void UploadWidget::dropEvent(QDropEvent* event) {
    // No leave event follows a drop, so the highlight is cleared here. The branches that go on
    // repaint through setState(); only the refusal has to call refresh() itself.
    m_dragOver = false;
    const std::optional<QStringList> paths = localPaths(event->mimeData());
    if (!canStart() || !paths) {
        refresh();
        return event->ignore();
    }
    event->acceptProposedAction();
    // A single folder refuses the whole drop, files beside it included, before anything is sent.
    for (const QString& path : *paths) {
        if (QFileInfo(path).isDir()) {
            m_hold->stop();
            showFailure(tr("Folders cannot be uploaded"));
            return;
        }
    }
    // Not awaited: upload() runs to its first wait inside this event and finishes on its own.
    upload(*paths);
}
