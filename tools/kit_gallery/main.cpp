// Shows the pieces of the widget kit on the theme's background. With --open-dialog the dialog
// opens at start, so that a screenshot can show it.

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/dialog.h"
#include "core/ui/icon_button.h"
#include "core/ui/pill.h"
#include "core/ui/progress_ring.h"
#include "core/ui/snack_bar.h"
#include "core/ui/text_field.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace {
// The label has no parent until a layout takes it in. Plain text keeps Qt from reading markup in
// the caption, and the changed palette is a copy that has to be set back.
QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Role::muted);
    label->setPalette(palette);
    return label;
}

// The window is held by a QPointer, passed by value so that it lives in the coroutine's frame: it
// turns null if the window is deleted while the dialog is waiting for an answer.
QCoro::Task<> askAndReport(QPointer<QWidget> window) {
    const std::optional<bool> answer =
        co_await Dialog::confirm(window, QStringLiteral("Delete “report.pdf”?"),
                                 QStringLiteral("The file is removed from the hub for everyone "
                                                "who can see it. This cannot be undone."),
                                 QStringLiteral("Delete"), QStringLiteral("Cancel"));
    // Has to come right after the wait, before the window is used again.
    if (!window)
        co_return;
    // No value means that the dialog was dismissed, true that the deletion was confirmed and false
    // that it was refused. The empty case is tested first, because an empty optional must not be
    // dereferenced.
    if (!answer)
        SnackBar::showMessage(window, QStringLiteral("Dismissed"));
    else if (*answer)
        SnackBar::showMessage(window, QStringLiteral("Deleted"), Role::success);
    else
        SnackBar::showMessage(window, QStringLiteral("Kept"));
}

// Returns a window without a parent, which the caller must own. The widgets made here become its
// children through the layouts and are deleted with it.
QWidget* buildGallery() {
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Kit gallery"));
    window->resize(1100, 800);
    auto* grid = new QGridLayout(window);
    grid->setContentsMargins(32, 32, 32, 96);
    grid->setHorizontalSpacing(32);
    grid->setVerticalSpacing(16);

    // The next free grid row. A caption spans all three columns and moves it on by one; in the row
    // below, the last item added does so. The first caption is in row 0, the text fields share row
    // 1 and the next caption is in row 2.
    int row = 0;
    grid->addWidget(caption(QStringLiteral("Text fields: at rest, focused, password")), row++, 0, 1,
                    3);
    auto* empty = new TextField(QStringLiteral("Office ID"));
    empty->setPrefixIcon(QStringLiteral("person_outline"));
    auto* focused = new TextField(QStringLiteral("Hub address"));
    focused->setText(QStringLiteral("192.168.1.20:8080"));
    // main() finds the field by this name to give it the focus, so the two strings must stay the
    // same.
    focused->setObjectName(QStringLiteral("focusedField"));
    auto* password = new TextField(QStringLiteral("Password"));
    password->setPrefixIcon(QStringLiteral("lock_outline"));
    password->setPasswordMode(true);
    password->setRevealToggleVisible(true);
    password->setText(QStringLiteral("secret"));
    grid->addWidget(empty, row, 0);
    grid->addWidget(focused, row, 1);
    grid->addWidget(password, row++, 2);

    grid->addWidget(caption(QStringLiteral("Buttons: primary idle, disabled, busy")), row++, 0, 1,
                    3);
    auto* primary = new Button(QStringLiteral("Sign in"));
    auto* disabled = new Button(QStringLiteral("Sign in"));
    disabled->setEnabled(false);
    auto* busy = new Button(QStringLiteral("Sign in"));
    busy->setBusy(true);
    grid->addWidget(primary, row, 0);
    grid->addWidget(disabled, row, 1);
    grid->addWidget(busy, row++, 2);

    grid->addWidget(caption(QStringLiteral("Outlined, text, danger, icon button, progress")), row++,
                    0, 1, 3);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(16);
    auto* outlined = new Button(QStringLiteral("Scan again"), Button::Style::Outlined);
    outlined->setIconName(QStringLiteral("refresh"));
    actions->addWidget(outlined);
    actions->addWidget(new Button(QStringLiteral("Enter address"), Button::Style::Text));
    auto* danger = new Button(QStringLiteral("Delete"));
    danger->setColor(Role::danger);
    actions->addWidget(danger);
    // Kept in a variable because its click is connected once the layout is complete.
    auto* dialogButton = new Button(QStringLiteral("Open dialog"), Button::Style::Outlined);
    actions->addWidget(dialogButton);
    actions->addWidget(new IconButton(QStringLiteral("search"), QStringLiteral("Search")));
    auto* ring = new ProgressRing;
    // This ring has a set value; the one added after it keeps the state it was constructed with.
    ring->setValue(0.65);
    actions->addWidget(ring);
    actions->addWidget(new ProgressRing);
    // The stretch takes the spare width, so the items stay together at the left.
    actions->addStretch(1);
    grid->addLayout(actions, row++, 0, 1, 3);

    grid->addWidget(caption(QStringLiteral("Card, chips, pills")), row++, 0, 1, 3);
    auto* card = new Card;
    auto* cardTitle = new QLabel(QStringLiteral("Hub found"));
    QFont titleFont = cardTitle->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::DemiBold);
    cardTitle->setFont(titleFont);
    card->contentLayout()->addWidget(cardTitle);
    auto* cardText = new QLabel(QStringLiteral("office-hub at 192.168.1.20, answering in 3 ms."));
    cardText->setTextFormat(Qt::PlainText);
    QPalette secondary = cardText->palette();
    secondary.setColor(QPalette::WindowText, Role::secondaryText);
    cardText->setPalette(secondary);
    card->contentLayout()->addWidget(cardText);
    card->setClickable(true);
    card->setAccessibleName(QStringLiteral("Hub found"));
    grid->addWidget(card, row, 0);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    auto* chip = new Chip(QStringLiteral("Shared"));
    chip->setSelectable(true);
    chips->addWidget(chip);
    auto* selected = new Chip(QStringLiteral("Mine"));
    selected->setSelectable(true);
    selected->setSelected(true);
    chips->addWidget(selected);
    auto* iconChip = new Chip(QStringLiteral("Folders"));
    iconChip->setIconName(QStringLiteral("folder"));
    chips->addWidget(iconChip);
    chips->addStretch(1);
    // Card, chips and pills share one row, which moves on with the pills. Top alignment keeps
    // these small items level with the card's upper edge instead of centred in the row's height.
    grid->addLayout(chips, row, 1, Qt::AlignTop);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    pills->addWidget(new Pill(QStringLiteral("Online"), Role::success));
    pills->addWidget(new Pill(QStringLiteral("Offline"), Role::danger));
    pills->addWidget(new Pill(QStringLiteral("3 new"), Role::accent));
    pills->addStretch(1);
    grid->addLayout(pills, row++, 2, Qt::AlignTop);
    // By now row is 8, one past the last row in use. That empty row takes the spare height, so the
    // rows above are not pulled apart.
    grid->setRowStretch(row, 1);

    // With the window as context object, the connection ends when the window does. The returned
    // task is dropped, which does not stop the coroutine: it resumes when the dialog is answered.
    QObject::connect(dialogButton, &Button::clicked, window, [window] { askAndReport(window); });
    return window;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Installed before the gallery is built, since captions and labels there copy their palette
    // and font as they are made.
    AppTheme::install(app, AppTheme::darkTheme());
    const bool openDialog = app.arguments().contains(QStringLiteral("--open-dialog"));

    // Declared after the application, so it is destroyed first: widgets must not outlive the
    // QApplication.
    const std::unique_ptr<QWidget> window(buildGallery());
    window->show();
    window->activateWindow();
    // After the window is up: the focus needs an active window, the snack bar its final size.
    QTimer::singleShot(200, window.get(), [&window, openDialog] {
        // The lambda can hold the pointer by reference because main() stays in exec() while the
        // timer is pending. With the window as its context, the timer does not fire after the
        // window is gone.
        if (auto* field = window->findChild<TextField*>(QStringLiteral("focusedField")))
            field->lineEdit()->setFocus();
        SnackBar::showMessage(window.get(), QStringLiteral("Connected to office-hub"),
                              Role::success, std::chrono::milliseconds(0));
        if (openDialog)
            askAndReport(window.get());
    });
    return app.exec();
}
