#include "widgets/create_folder_dialog.h"

#include "core/theme.h"
#include "core/ui/icon_view.h"
#include "core/ui/text_field.h"
#include "core/ui/text_style.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

CreateFolderDialog::CreateFolderDialog(ApiService& api, QWidget* anyWidgetInWindow)
    : FormDialog(anyWidgetInWindow)
    , m_api(api)
    , _nameController(new TextField(tr("Folder name"))) {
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

    addErrorLine(*layout, kErrorGap);
    setContent(content);

    m_cancel = addAction(tr("Cancel"), false);
    addSubmitButton(tr("Create"));
    submitOnEnter(*_nameController);
    refresh();
}

QString CreateFolderDialog::folderName() const {
    return _nameController->text().trimmed();
}

std::optional<QString> CreateFolderDialog::check() const {
    if (folderName().isEmpty())
        return tr("Enter a folder name");
    return std::nullopt;
}

QCoro::Task<QJsonObject> CreateFolderDialog::request() {
    QJsonObject body;
    body.insert(QStringLiteral("name"), folderName());
    return m_api.post(QStringLiteral("/api/folders"), body);
}
