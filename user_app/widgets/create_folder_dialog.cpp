#include "widgets/create_folder_dialog.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/icon_view.h"
#include "core/ui/text_field.h"
#include "core/ui/text_style.h"
#include "services/hub_outcome.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>

CreateFolderDialog::CreateFolderDialog(ApiService& api, QWidget* anyWidgetInWindow)
    : Dialog(anyWidgetInWindow)
    , m_api(api)
    , _nameController(new TextField(tr("Folder name")))
    , m_error(textLabel(QString(), TextStyle::Body, Role::danger)) {
    const QString title = tr("Create Folder");
    panel()->setAccessibleName(title);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // As wide as this where the window leaves room, narrower where it does not.
    layout->addSpacerItem(new QSpacerItem(kContentWidth, 0, QSizePolicy::Preferred));

    // The title with the create-folder icon before it.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(kTitleIconGap);
    titleRow->addWidget(
        new IconView(QStringLiteral("create_new_folder"), Role::accent, kTitleIconSize));
    // The headline in the dialog's regular weight.
    QLabel* heading = textLabel(title, TextStyle::Heading, Role::primaryText);
    heading->setObjectName(QStringLiteral("title"));
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::Normal);
    heading->setFont(headingFont);
    titleRow->addWidget(heading, 1);
    layout->addLayout(titleRow);
    layout->addSpacing(kTitleGap);

    _nameController->setObjectName(QStringLiteral("folderName"));
    _nameController->setPrefixIcon(QStringLiteral("folder"));
    layout->addWidget(_nameController);

    // The gap above the error goes with it while there is none.
    m_error->setContentsMargins(0, kErrorGap, 0, 0);
    m_error->setObjectName(QStringLiteral("errorText"));
    layout->addWidget(m_error);
    setContent(content);

    m_cancel = addAction(tr("Cancel"), false);
    m_create = addButton(tr("Create"), Button::Style::Primary);
    connect(m_create, &Button::clicked, this, [this] { _create(); });
    connect(_nameController, &TextField::submitted, this, [this] { _create(); });
    refresh();
}

void CreateFolderDialog::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void CreateFolderDialog::refresh() {
    m_error->setText(_error.value_or(QString()));
    m_error->setVisible(_error.has_value());
    m_create->setBusy(_isLoading);
    m_create->setEnabled(!_isLoading);
}

QCoro::Task<> CreateFolderDialog::_create() {
    // Enter in the field while a create runs starts no second one, which would make two folders.
    if (_isLoading || isFinished())
        co_return;
    const QPointer<CreateFolderDialog> self(this);
    const QString name = _nameController->text().trimmed();
    if (name.isEmpty()) {
        setState([&] { _error = tr("Enter a folder name"); });
        co_return;
    }
    setState([&] {
        _isLoading = true;
        _error.reset();
    });

    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    const HubOutcome outcome = co_await outcomeOf(m_api.post(QStringLiteral("/api/folders"), body));
    // A result that arrives after the dialog closed is dropped.
    if (!self || isFinished())
        co_return;
    if (outcome.answer) {
        done(true);
        co_return;
    }
    setState([&] {
        _error = outcome.error;
        _isLoading = false;
    });
}
