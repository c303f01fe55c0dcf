/*
 * Loads the hub's users once, turns each acceptable one into a row, and posts a share when a row's
 * button is clicked. The constructor builds the header, the permission choice, the search field
 * and a stack of three pages, then starts _loadUsers(). Typing runs _filterUsers(), which works
 * out the matching users from the full list; refresh() then hides the other rows and picks the
 * page. A row only signals its click; the sheet binds the user's id to it and calls _shareWith(),
 * which closes the sheet on success.
 */
#include "widgets/share_modal.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/icon_button.h"
#include "core/ui/icon_view.h"
#include "core/ui/progress_ring.h"
#include "core/ui/search_field.h"
#include "core/ui/segmented_button.h"
#include "core/ui/snack_bar.h"
#include "core/ui/text_style.h"
#include "services/hub_json.h"
#include "services/hub_outcome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

// The order has to match the two labels given to the SegmentedButton: index 0, "View Only", stands
// for "view" and index 1, "Can Edit", for "edit". The chosen handler goes from index to value,
// refresh() from value back to index.
const QStringList permissionValues{QStringLiteral("view"), QStringLiteral("edit")};

QLabel* boldLabel(const QString& text, TextStyle style, const QColor& color) {
    QLabel* label = textLabel(text, style, color);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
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
    , m_avatar(boldLabel(initialOf(displayNameOf(user)), TextStyle::BodyLarge, Role::accent))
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
    QLabel* title = boldLabel(name, TextStyle::BodyLarge, Role::primaryText);
    title->setObjectName(QStringLiteral("displayName"));
    text->addWidget(title);
    QLabel* subtitle = textLabel(handle, TextStyle::Detail, Role::muted);
    subtitle->setObjectName(QStringLiteral("username"));
    text->addWidget(subtitle);
    layout->addLayout(text, 1);

    // Every row's button reads "Share"; the description tells a reader whose it is.
    m_share->setAccessibleDescription(tr("Share with %1 (%2)").arg(name, handle));
    layout->addWidget(m_share);
    // Passed on as a plain signal without the user; ShareModal::_loadUsers() attaches the id when
    // it connects the row.
    connect(m_share, &Button::clicked, this, &UserRow::shareClicked);
}

QString UserRow::avatarLetter() const {
    return m_avatar->text();
}

QString UserRow::initialOf(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // The boundary counts UTF-16 units: for a name that starts with an emoji stored as a surrogate
    // pair, toNextBoundary() gives 2 and left(2) keeps the pair whole. If no boundary is found it
    // gives -1, and one unit is taken.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1);
}

// A parent is painted before its children, so the card and the circle end up beneath the labels
// and the button.
void UserRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A darker card on the sheet's surface.
    painter.setBrush(Role::background);
    painter.drawRoundedRect(QRectF(rect()), AppTheme::current().card.radius,
                            AppTheme::current().card.radius);
    painter.setBrush(Palette::tint(Role::accent, kAvatarTint));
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
    , m_noUsers(textLabel(tr("No users found"), TextStyle::Body, Role::muted))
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
    header->addWidget(new IconView(QStringLiteral("share"), Role::accent, kIconSize));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = textLabel(tr("Share File"), TextStyle::Title, Role::primaryText);
    titles->addWidget(title);
    QLabel* name = textLabel(filename, TextStyle::Body, Role::muted);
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
    permission->addWidget(textLabel(tr("Permission:"), TextStyle::Body, Role::secondaryText));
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
    ring->setColor(Role::accent);
    ringLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);
    m_noUsers->setObjectName(QStringLiteral("noUsers"));
    m_noUsers->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_noUsers);
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(kSpacing / 2);
    // The trailing stretch takes up spare height and keeps the rows together at the top;
    // _loadUsers() inserts rows ahead of it.
    listLayout->addStretch();
    m_users = createScrollArea(m_list);
    m_users->setObjectName(QStringLiteral("users"));
    m_body->addWidget(m_users);
    layout->addWidget(m_body, 1);

    setContent(content);
    // _isLoading starts as true, so this shows the ring. Loading comes last because _loadUsers()
    // runs within its call until it first waits, and its later steps need m_list and m_users in
    // place.
    refresh();
    _loadUsers();
}

void ShareModal::setState(const std::function<void()>& change) {
    change();
    refresh();
}

// Rows are matched to _filteredUsers by JSON value, not by id or position: a row shows when an
// equal object is in the list. Both come from the same kept objects, so a change to the objects in
// one has to be made in the other.
void ShareModal::refresh() {
    m_permissionChoice->setCurrentIndex(int(permissionValues.indexOf(_permission)));
    for (UserRow* row : std::as_const(m_rows))
        row->setVisible(_filteredUsers.contains(row->user()));
    // Loading is tested first, because the filtered list is empty then as well and would show "No
    // users found" too early. The cast gives the branches a common pointer type, which QLabel* and
    // QScrollArea* lack.
    QWidget* shown = _isLoading                 ? m_loading
                     : _filteredUsers.isEmpty() ? static_cast<QWidget*>(m_noUsers)
                                                : m_users;
    m_body->setCurrentWidget(shown);
}

QCoro::Task<> ShareModal::_loadUsers() {
    try {
        const QPointer<ShareModal> self(this);
        const HubOutcome outcome =
            co_await outcomeOf(m_api.get(QStringLiteral("/api/admin/users")));
        // Deleting the sheet during the wait leaves this coroutine alive, and self is what tells
        // it to stop before it touches a member.
        if (!self)
            co_return;
        // A failed or odd answer leaves the list empty: "No users found".
        const QJsonArray users = outcome.answer
                                     ? HubJson::list(outcome.answer->value(QStringLiteral("users")))
                                           .value_or(QJsonArray())
                                     : QJsonArray();
        QJsonArray kept;
        for (const QJsonValue& value : users) {
            const QJsonObject user = value.toObject();
            // A user without a whole-number id could not be named in a share.
            if (!value.isObject() || !HubJson::integer(user.value(QStringLiteral("id"))))
                continue;
            // Administrators are left out, and so is anyone not approved. A user with id 7, role
            // "user" and is_approved 1 is kept; with is_approved 0, or with no integer there, the
            // comparison with 1 fails and no row is made.
            if (HubJson::text(user.value(QStringLiteral("role"))) != QStringLiteral("admin") &&
                HubJson::integer(user.value(QStringLiteral("is_approved"))) == 1)
                kept.append(user);
        }
        // One row per user, made once; the search only hides and shows them.
        auto* listLayout = static_cast<QVBoxLayout*>(m_list->layout());
        for (const QJsonValue& value : std::as_const(kept)) {
            auto* row = new UserRow(value.toObject());
            // The dereference rests on the loop above, which kept only users whose id yields an
            // integer.
            const qint64 id = *HubJson::integer(value.toObject().value(QStringLiteral("id")));
            connect(row, &UserRow::shareClicked, this, [this, id] { _shareWith(id); });
            // The index just before the stretch: with no rows count() is 1 and the row goes to 0,
            // the next goes to 1, so the hub's order is kept.
            listLayout->insertWidget(listLayout->count() - 1, row);
            m_rows.append(row);
        }
        keepHandleLast();
        setState([&] {
            _allUsers = kept;
            _filteredUsers = kept; // the search text applies from its next change
            _isLoading = false;
        });
    } catch (...) {
        // A task that nobody awaits lets nothing escape.
    }
}

// Starts from _allUsers each time, so shortening the query brings rows back; an empty query is
// contained in every name and restores the full list. While the users are still loading _allUsers
// is empty, and refresh() keeps the ring on.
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
    try {
        const QPointer<ShareModal> self(this);
        // The success message needs a widget other than the closing sheet, so the parent is noted
        // now and tested again after done().
        const QPointer<QWidget> window = parentWidget();
        // Built before the wait, so the request carries the permission chosen at the click,
        // whatever is chosen later.
        const QJsonObject body{{QStringLiteral("fileId"), m_fileId},
                               {QStringLiteral("targetUserId"), targetUserId},
                               {QStringLiteral("permissionType"), _permission}};
        const HubOutcome outcome =
            co_await outcomeOf(m_api.post(QStringLiteral("/api/files/share"), body));
        // Closed meanwhile (by another share, or by the user): the answer is dropped.
        if (!self || isFinished())
            co_return;
        if (!outcome.answer) {
            // A failure leaves the sheet open with its list and search as they are, so the user
            // can try again.
            SnackBar::showMessage(this, tr("Failed to share: %1").arg(outcome.error));
            co_return;
        }
        done(true);
        if (window)
            SnackBar::showMessage(window, tr("File shared successfully"));
    } catch (...) {
        // A task that nobody awaits lets nothing escape.
    }
}
