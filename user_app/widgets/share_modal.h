#pragma once

#include "core/ui/bottom_sheet.h"
#include "services/api_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class Button;
class IconButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class SearchField;
class SegmentedButton;
class UserRow;

// The sheet that shares one of the user's files with a colleague: the hub's users, searchable,
// a permission to give, and a "Share" button per user. It closes with true after a share and
// without a result by its close button, Escape or a click beside it.
class ShareModal : public BottomSheet {
    Q_OBJECT

public:
    static constexpr qreal kInitialHeight = 0.7;
    static constexpr qreal kMinHeight = 0.4;
    static constexpr qreal kMaxHeight = 0.9;
    static constexpr int kPadding = 24;
    static constexpr int kSpacing = 16;
    static constexpr int kIconSize = 28;

    // Loads the users at once.
    ShareModal(QWidget* anyWidgetInWindow, ApiService& api, qint64 fileId, QString filename);

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] QString permission() const { return _permission; }
    [[nodiscard]] const QJsonArray& filteredUsers() const { return _filteredUsers; }
    // One row per user kept; those not matching the search are hidden.
    [[nodiscard]] QList<UserRow*> rows() const { return m_rows; }

private:
    void setState(const std::function<void()>& change);
    void refresh();

    QCoro::Task<> _loadUsers();
    void _filterUsers();
    QCoro::Task<> _shareWith(qint64 targetUserId);

    ApiService& m_api;
    qint64 m_fileId;

    QJsonArray _allUsers;
    QJsonArray _filteredUsers;
    bool _isLoading = true;
    QString _permission = QStringLiteral("view");
    SearchField* _userSearchController;

    SegmentedButton* m_permissionChoice;
    QStackedWidget* m_body;
    QWidget* m_loading;
    QLabel* m_noUsers;
    QWidget* m_list;
    QScrollArea* m_users;
    QList<UserRow*> m_rows;
};

// One user of the share sheet: the avatar letter, the display name, "@username" and "Share".
class UserRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 40;
    static constexpr int kPadding = 12;
    static constexpr qreal kAvatarTint = 0.2;

    UserRow(const QJsonObject& user, QWidget* parent = nullptr);

    [[nodiscard]] const QJsonObject& user() const { return m_user; }
    [[nodiscard]] QString avatarLetter() const;
    [[nodiscard]] Button* shareButton() const { return m_share; }

    // The first character of `name` as a reader sees it (a whole emoji, not half of one), or "?"
    // for an empty name.
    [[nodiscard]] static QString initialOf(const QString& name);

signals:
    void shareClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QJsonObject m_user;
    QLabel* m_avatar;
    Button* m_share;
};
