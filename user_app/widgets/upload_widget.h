#pragma once

#include "services/api_service.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QTimer;
class ProgressRing;

// The upload area: a box that opens the system's file dialog when tapped (or takes local files
// dropped on it), sends the chosen files to the hub in one request, and shows the request's
// progress and outcome in place of the box. It reports only through `onUploaded`, run once after
// each successful upload.
class UploadWidget : public QWidget {
    Q_OBJECT

public:
    // Where the member's uploads go.
    [[nodiscard]] static QString uploadPath();

    static constexpr int kBoxPadding = 24;
    static constexpr qreal kBoxRadius = 12;
    static constexpr int kIconSize = 48;
    static constexpr int kIconGap = 8;
    static constexpr int kHintGap = 4;
    static constexpr qreal kFill = 0.05;
    static constexpr qreal kDragFill = 0.15;
    static constexpr qreal kEdge = 0.3;
    static constexpr qreal kTrack = 0.2;
    // The edge while a drag is over the box, and the keyboard focus ring.
    static constexpr int kHighlightWidth = 2;
    static constexpr int kRingDiameter = 60;
    static constexpr int kStatusGap = 12;
    // How long the outcome stays before the box returns.
    static constexpr int kSuccessHoldMs = 2000;
    static constexpr int kFailureHoldMs = 3000;
    // The ring stops short of full until the hub has answered.
    static constexpr qreal kMostBeforeAnswer = 0.99;

    UploadWidget(ApiService& api, std::function<void()> onUploaded, const QString& label,
                 QWidget* parent = nullptr);
    ~UploadWidget() override;

    // The folder that uploads name, sent as the `folderId` field; none for the top level.
    void setFolderId(std::optional<qint64> folderId) { m_folderId = folderId; }
    // The area has left the screen: the outcome of an upload still under way is dropped (no
    // change, no callback), and the area is idle when it shows again.
    void leave();

    [[nodiscard]] bool isUploading() const { return _uploading; }
    [[nodiscard]] qreal progress() const { return _progress; }
    [[nodiscard]] std::optional<QString> uploadStatus() const { return _uploadStatus; }
    // A failure shown in place of the box, until it times out or the next pick starts.
    [[nodiscard]] bool isShowingFailure() const { return m_failed; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Escape puts a failure away before its time.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setState(const std::function<void()>& change);
    void refresh();
    QCoro::Task<> _pickAndUpload();
    QCoro::Task<> upload(QStringList filePaths);
    void showSent(quint64 session, qint64 sent, qint64 total);
    void showFailure(const QString& message);
    void endHold();
    // Whether a tap or a drop may start an upload now: idle, or showing a failure.
    [[nodiscard]] bool canStart() const { return !_uploading; }

    ApiService& m_api;
    std::function<void()> m_onUploaded;
    QString m_label;
    std::optional<qint64> m_folderId;

    bool _uploading = false;
    qreal _progress = 0;
    std::optional<QString> _uploadStatus;

    bool m_failed = false;
    bool m_dragOver = false;
    // Counts uploads and departures from the screen: an outcome is applied only to its own.
    quint64 m_session = 0;
    QTimer* m_hold;

    QStackedWidget* m_views;
    QAbstractButton* m_box;
    QWidget* m_progressView;
    ProgressRing* m_ring;
    QLabel* m_percent;
    QLabel* m_status;
};
