#include "widgets/share_modal.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/icon.h"
#include "core/ui/icon_button.h"
#include "core/ui/progress_ring.h"
#include "core/ui/segmented_button.h"
#include "core/ui/snack_bar.h"
#include "features/my_files/search_field.h"
#include "services/hub_json.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

const QStringList permissionValues{QStringLiteral("view"), QStringLiteral("edit")};

QLabel* plainLabel(const QString& text, int pixelSize, const QColor& color, bool bold = false) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QString displayNameOf(const QJsonObject& user) {
    return HubJson::text(user.value(QStringLiteral("display_name")));
}

QString usernameOf(const QJsonObject& user) {
    return HubJson::text(user.value(QStringLiteral("username")));
}

} // namespace

// --- UserRow ----------------------------------------------------------------------------------

UserRow::UserRow(const QJsonObject& user, QWidget* parent)
    : QWidget(parent)
    , m_user(user)
    , m_avatar(plainLabel(initialOf(displayNameOf(user)), kNamePixelSize, Palette::accent, true))
    , m_share(new Button(tr("Share"))) {
    const QString name = displayNameOf(user);
    const QString handle = QStringLiteral("@") + usernameOf(user);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kPadding);
    m_avatar->setFixedSize(kAvatarSize, kAvatarSize);
    m_avatar->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_avatar);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    QLabel* title = plainLabel(name, kNamePixelSize, Palette::white, true);
    title->setObjectName(QStringLiteral("displayName"));
    text->addWidget(title);
    QLabel* subtitle = plainLabel(handle, kDetailPixelSize, Palette::muted);
    subtitle->setObjectName(QStringLiteral("username"));
    text->addWidget(subtitle);
    layout->addLayout(text, 1);

    // Every row's button reads "Share"; the description tells a reader whose it is.
    m_share->setAccessibleDescription(tr("Share with %1 (%2)").arg(name, handle));
    layout->addWidget(m_share);
    connect(m_share, &Button::clicked, this, &UserRow::shareClicked);
}

QString UserRow::avatarLetter() const {
    return m_avatar->text();
}

QString UserRow::initialOf(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1);
}

void UserRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A darker card on the sheet's surface.
    painter.setBrush(Palette::background);
    painter.drawRoundedRect(QRectF(rect()), AppTheme::current().card.radius,
                            AppTheme::current().card.radius);
    painter.setBrush(Palette::tint(Palette::accent, 0.2));
    painter.drawEllipse(QRectF(m_avatar->geometry()));
}

// --- ShareModal -------------------------------------------------------------------------------

ShareModal::ShareModal(QWidget* anyWidgetInWindow, ApiService& api, qint64 fileId, QString filename)
    : BottomSheet(anyWidgetInWindow)
    , m_api(api)
    , m_fileId(fileId)
    , _userSearchController(new SearchField)
    , m_permissionChoice(new SegmentedButton({tr("View Only"), tr("Can Edit")}))
    , m_body(new QStackedWidget)
    , m_loading(new QWidget)
    , m_noUsers(plainLabel(tr("No users found"), kDetailPixelSize, Palette::muted))
    , m_list(new QWidget)
    , m_users(nullptr) {
    setResizable(kInitialHeight, kMinHeight, kMaxHeight);
    panel()->setAccessibleName(tr("Share File"));

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(kPadding, 0, kPadding, kPadding);
    layout->setSpacing(kSpacing);

    // Header: icon, title and file name, close button.
    auto* header = new QHBoxLayout;
    header->setSpacing(kSpacing);
    auto* icon = new QLabel;
    icon->setPixmap(Icon::pixmap(QStringLiteral("share"), Palette::accent, kIconSize, *this));
    header->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = plainLabel(tr("Share File"), kHeaderPixelSize, Palette::white, true);
    titles->addWidget(title);
    QLabel* name = plainLabel(filename, kDetailPixelSize, Palette::muted);
    name->setObjectName(QStringLiteral("filename"));
    titles->addWidget(name);
    header->addLayout(titles, 1);
    auto* close = new IconButton(QStringLiteral("close"), tr("Close"));
    close->setObjectName(QStringLiteral("close"));
    connect(close, &IconButton::clicked, this, [this] { done(std::nullopt); });
    header->addWidget(close);
    layout->addLayout(header);

    auto* permission = new QHBoxLayout;
    permission->setSpacing(kSpacing);
    permission->addWidget(plainLabel(tr("Permission:"), kDetailPixelSize, Palette::white70));
    m_permissionChoice->setAccessibleName(tr("Permission"));
    permission->addWidget(m_permissionChoice);
    permission->addStretch();
    layout->addLayout(permission);
    connect(m_permissionChoice, &SegmentedButton::chosen, this,
            [this](int index) { setState([&] { _permission = permissionValues.value(index); }); });

    _userSearchController->setHint(tr("Search users..."));
    layout->addWidget(_userSearchController);
    connect(_userSearchController, &TextField::textChanged, this, &ShareModal::_filterUsers);

    auto* ringLayout = new QVBoxLayout(m_loading);
    auto* ring = new ProgressRing;
    ring->setColor(Palette::accent);
    ringLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);
    m_noUsers->setObjectName(QStringLiteral("noUsers"));
    m_noUsers->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_noUsers);
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(kSpacing / 2);
    listLayout->addStretch();
    m_users = createScrollArea(m_list);
    m_users->setObjectName(QStringLiteral("users"));
    m_body->addWidget(m_users);
    layout->addWidget(m_body, 1);

    setContent(content);
    refresh();
    _loadUsers();
}

void ShareModal::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void ShareModal::refresh() {
    m_permissionChoice->setCurrentIndex(int(permissionValues.indexOf(_permission)));
    for (UserRow* row : std::as_const(m_rows))
        row->setVisible(_filteredUsers.contains(row->user()));
    QWidget* shown = _isLoading                 ? m_loading
                     : _filteredUsers.isEmpty() ? static_cast<QWidget*>(m_noUsers)
                                                : m_users;
    m_body->setCurrentWidget(shown);
}

QCoro::Task<> ShareModal::_loadUsers() {
    const QPointer<ShareModal> self(this);
    QJsonArray kept;
    try {
        const QJsonObject answer = co_await m_api.get(QStringLiteral("/api/admin/users"));
        if (!self)
            co_return;
        for (const QJsonValue& value :
             HubJson::list(answer.value(QStringLiteral("users"))).value_or(QJsonArray())) {
            const QJsonObject user = value.toObject();
            // A user without a whole-number id could not be named in a share.
            if (!value.isObject() || !HubJson::integer(user.value(QStringLiteral("id"))))
                continue;
            if (HubJson::text(user.value(QStringLiteral("role"))) != QStringLiteral("admin") &&
                HubJson::integer(user.value(QStringLiteral("is_approved"))) == 1)
                kept.append(user);
        }
    } catch (...) {
        // The list stays empty: "No users found".
    }
    if (!self)
        co_return;
    // One row per user, made once; the search only hides and shows them.
    auto* listLayout = static_cast<QVBoxLayout*>(m_list->layout());
    for (const QJsonValue& value : std::as_const(kept)) {
        auto* row = new UserRow(value.toObject());
        const qint64 id = *HubJson::integer(value.toObject().value(QStringLiteral("id")));
        connect(row, &UserRow::shareClicked, this, [this, id] { _shareWith(id); });
        listLayout->insertWidget(listLayout->count() - 1, row);
        m_rows.append(row);
    }
    keepHandleLast();
    setState([&] {
        _allUsers = kept;
        _filteredUsers = kept; // the search text applies from its next change
        _isLoading = false;
    });
}

void ShareModal::_filterUsers() {
    // Not trimmed: a trailing blank matches only names that hold one.
    const QString query = _userSearchController->text().toLower();
    QJsonArray filtered;
    for (const QJsonValue& value : std::as_const(_allUsers)) {
        const QJsonObject user = value.toObject();
        if (displayNameOf(user).toLower().contains(query) ||
            usernameOf(user).toLower().contains(query))
            filtered.append(user);
    }
    setState([&] { _filteredUsers = filtered; });
}

QCoro::Task<> ShareModal::_shareWith(qint64 targetUserId) {
    const QPointer<ShareModal> self(this);
    const QPointer<QWidget> window = parentWidget();
    const QJsonObject body{{QStringLiteral("fileId"), m_fileId},
                           {QStringLiteral("targetUserId"), targetUserId},
                           {QStringLiteral("permissionType"), _permission}};
    std::optional<QString> failure;
    try {
        co_await m_api.post(QStringLiteral("/api/files/share"), body);
    } catch (const std::exception& e) {
        failure = errorText(e);
    } catch (...) {
        failure = tr("Request failed");
    }
    // Closed meanwhile (by another share, or by the user): the answer is dropped.
    if (!self || isFinished())
        co_return;
    if (failure) {
        SnackBar::showMessage(this, tr("Failed to share: %1").arg(*failure));
        co_return;
    }
    done(true);
    if (window)
        SnackBar::showMessage(window, tr("File shared successfully"));
}
