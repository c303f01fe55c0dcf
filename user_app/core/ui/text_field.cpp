/*
 * Paints a filled field with its label, icon and outline around a frameless, see-through QLineEdit
 * that does the editing. The line edit holds the text and the focus; changes to either, and the
 * label, hint and password setters, lead to refresh, which derives the echo mode, reveal button,
 * placeholder and label place from the current state. m_float drives m_floatProgress from 0 to 1
 * or back, and paintEvent draws the label from it. Layout and painting share textLeft and
 * textRight, so label and text line up.
 */
#include "core/ui/text_field.h"

#include "core/theme.h"
#include "core/ui/easing.h"
#include "core/ui/icon.h"
#include "core/ui/icon_button.h"
#include "core/ui/state_layer.h"
#include "core/ui/text_style.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

TextField::TextField(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_reveal(new IconButton(QStringLiteral("visibility"), tr("Show password"), this))
    , m_float(new QVariantAnimation(this))
    , m_label(label) {
    // Makes Qt repaint the field when the pointer enters or leaves it, which the hover tint in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus given to the field goes to the line edit, so focus checks in this class ask m_edit.
    setFocusProxy(m_edit);

    m_edit->setFrame(false);
    m_edit->setFont(textFont(kTextStyle, m_edit->font()));
    m_edit->setTextMargins(0, 0, 0, 0);
    // The field paints its own container; the line edit only draws text and caret on it.
    QPalette editPalette = m_edit->palette();
    editPalette.setColor(QPalette::Base, QColor(Qt::transparent));
    m_edit->setPalette(editPalette);
    m_edit->installEventFilter(this);

    m_reveal->setIconColor(Role::muted);
    m_reveal->hide();

    m_float->setDuration(kFloatMs);
    m_float->setEasingCurve(Easing::standard());
    connect(m_float, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_floatProgress = value.toReal();
        update();
    });
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The field is brought up to date before its own signal goes out, so slots see the new
        // label state.
        refresh(true);
        emit textChanged(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, &TextField::submitted);
    connect(m_reveal, &IconButton::clicked, this, [this] { setTextRevealed(!m_revealed); });

    // Sets the starting state without a glide.
    refresh(false);
}

QString TextField::text() const {
    return m_edit->text();
}

void TextField::setText(const QString& text) {
    m_edit->setText(text);
}

void TextField::setLabel(const QString& label) {
    m_label = label;
    // The text line sits lower with a label than without one, so a label that appears or goes away
    // moves it.
    layoutChildren();
    refresh(false);
}

void TextField::setHint(const QString& hint) {
    m_hint = hint;
    refresh(false);
}

void TextField::setPrefixIcon(const QString& name) {
    m_prefixIcon = name;
    layoutChildren();
    update();
}

void TextField::setPasswordMode(bool on) {
    m_passwordMode = on;
    // Setting the mode hides the text again, even if password mode was already on and the text
    // revealed.
    m_revealed = false;
    // Each hidden character shows as a bullet. The style sheet that sets it keeps the line edit
    // see-through and unframed, as the field paints its own container.
    m_edit->setStyleSheet(on ? QStringLiteral("QLineEdit { lineedit-password-character: %1; "
                                              "background: transparent; border: none; }")
                                   .arg(kPasswordBullet)
                             : QString());
    refresh(false);
}

void TextField::setRevealToggleVisible(bool visible) {
    m_revealToggleVisible = visible;
    refresh(false);
}

void TextField::setTextRevealed(bool revealed) {
    m_revealed = revealed;
    refresh(false);
}

bool TextField::isLabelFloating() const {
    return m_edit->hasFocus() || !m_edit->text().isEmpty();
}

QSize TextField::sizeHint() const {
    return {kDefaultWidth, kHeight};
}

QSize TextField::minimumSizeHint() const {
    // Leaves 48 pixels after the start of the text: 16 + 48 = 64 without a prefix icon, 52 + 48 =
    // 100 with one.
    return {textLeft() + kPadding * 3, kHeight};
}

int TextField::textLeft() const {
    // With an icon the text starts at 12 + 24 + 16 = 52, else at 16.
    return m_prefixIcon.isEmpty() ? kPadding : kIconPadding + kIconSize + kIconGap;
}

int TextField::textRight() const {
    // isHidden is the button's own flag. isVisible would also be false while the window isn't
    // shown, and the text would then be laid out under the button.
    if (!m_reveal->isHidden())
        return width() - kIconPadding - IconButton::kSize;
    return width() - kPadding;
}

// Derives everything that depends on the text, focus, label, hint and password state, so it has to
// run after a change to any of them. It may be called at any time, as it works from the current
// state and not from what has changed. With animate false, or while the field isn't visible, the
// label jumps to its place.
void TextField::refresh(bool animate) {
    m_edit->setEchoMode(m_passwordMode && !m_revealed ? QLineEdit::Password : QLineEdit::Normal);
    const bool showToggle = m_passwordMode && m_revealToggleVisible;
    // The button takes room from the text, so the children are laid out again only when it appears
    // or goes away.
    if (showToggle != !m_reveal->isHidden()) {
        m_reveal->setVisible(showToggle);
        layoutChildren();
    }
    m_reveal->setIconName(m_revealed ? QStringLiteral("visibility_off")
                                     : QStringLiteral("visibility"));
    m_reveal->setToolTip(m_revealed ? tr("Hide password") : tr("Show password"));

    // A field without a label is named by its hint.
    m_edit->setAccessibleName(m_label.isEmpty() ? m_hint : m_label);

    // A field without a label counts as floating, so its hint shows whenever it is empty. With a
    // label, the hint waits until the field has the focus.
    const bool floating = m_label.isEmpty() || isLabelFloating();
    // The hint would sit on top of a label that is still at rest.
    m_edit->setPlaceholderText(floating ? m_hint : QString());

    const qreal target = floating ? 1 : 0;
    if (animate && isVisible()) {
        // A glide already on its way to the same target runs on; restarting it at each typed
        // character would keep drawing it out.
        if (m_float->endValue().toReal() != target ||
            m_float->state() != QAbstractAnimation::Running) {
            m_float->stop();
            // Starts from the present progress, so a label turned back at 0.6 returns from there
            // without a jump.
            m_float->setStartValue(m_floatProgress);
            m_float->setEndValue(target);
            m_float->start();
        }
    } else {
        m_float->stop();
        m_floatProgress = target;
    }
    update();
}

// The text line starts 16 down without a label, (56 - 24) / 2, and 24 down with one, 8 + 16. Call
// this after a change to the size, the prefix icon, the reveal button or whether there is a label.
void TextField::layoutChildren() {
    // Under the floating label when there is one, else in the middle of the field.
    const int top = m_label.isEmpty() ? (kHeight - kTextLineHeight) / 2
                                      : kFloatingLabelTop + kFloatingLabelLineHeight;
    // In a widget taller than kHeight the field is centred; paintEvent centres its container the
    // same way, and the two must agree.
    const int fieldTop = (height() - kHeight) / 2;
    // In a very narrow field textRight can fall left of textLeft; the width then stays 0.
    m_edit->setGeometry(textLeft(), fieldTop + top, std::max(0, textRight() - textLeft()),
                        kTextLineHeight);
    // The icon, not the button, keeps the padding from the edge.
    const int inset = kIconPadding - (IconButton::kSize - IconButton::kIconSize) / 2;
    m_reveal->move(width() - inset - IconButton::kSize, (height() - IconButton::kSize) / 2);
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
    // Focus decides whether the label floats. The event itself is passed on, as the line edit
    // needs it too.
    if (watched == m_edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refresh(true);
    return QWidget::eventFilter(watched, event);
}

void TextField::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void TextField::mousePressEvent(QMouseEvent* event) {
    // The whole container is the field, not just the line of text.
    m_edit->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void TextField::paintEvent(QPaintEvent*) {
    const ThemeData::InputTheme& input = AppTheme::current().input;
    const QColor onSurface = AppTheme::current().colorScheme.onSurface;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF field(0, (height() - kHeight) / 2.0, width(), kHeight);
    const qreal radius = input.radius;
    const bool focused = m_edit->hasFocus();

    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? input.fill : Palette::tint(onSurface, kDisabledFill));
    painter.drawRoundedRect(field, radius, radius);
    // The hover tint is a second translucent layer over the fill, left out while the field is
    // disabled or focused.
    if (isEnabled() && !focused && underMouse()) {
        painter.setBrush(Palette::tint(onSurface, StateLayer::kHover));
        painter.drawRoundedRect(field, radius, radius);
    }
    if (focused && input.focusedBorderWidth > 0) {
        // Drawn inside the edge so that the full width shows.
        const qreal half = input.focusedBorderWidth / 2.0;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(input.focusedBorderColor, input.focusedBorderWidth));
        painter.drawRoundedRect(field.adjusted(half, half, -half, -half), radius - half,
                                radius - half);
    }

    const QColor muted =
        isEnabled() ? input.labelColor : Palette::tint(onSurface, StateLayer::kDisabledContent);
    if (!m_prefixIcon.isEmpty()) {
        const QPixmap icon = Icon::pixmap(m_prefixIcon, muted, kIconSize, *this);
        painter.drawPixmap(QPointF(kIconPadding, field.center().y() - kIconSize / 2.0), icon);
    }
    if (m_label.isEmpty())
        return;

    painter.setPen(muted);
    const qreal t = m_floatProgress;
    const qreal restTop = field.top() + (kHeight - kTextLineHeight) / 2.0;
    const qreal floatTop = field.top() + kFloatingLabelTop;
    // The label is cut to the same room as the text, so it doesn't run under the reveal button.
    const qreal room = std::max(0, textRight() - textLeft());
    if (t <= 0 || t >= 1) {
        // At rest and floating, the label is set in its own size, which renders crisper than a
        // scaled one.
        const bool up = t >= 1;
        // The local font hides the member function of that name, hence this->font().
        const QFont font = textFont(up ? kFloatingLabelStyle : kTextStyle, this->font());
        painter.setFont(font);
        const QString text = QFontMetrics(font).elidedText(m_label, Qt::ElideRight, int(room));
        painter.drawText(QRectF(textLeft(), up ? floatTop : restTop, room,
                                up ? kFloatingLabelLineHeight : kTextLineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    // In flight: the resting label, scaled about its left edge.
    const qreal scale =
        1 - t * (1 - qreal(textPixelSize(kFloatingLabelStyle)) / textPixelSize(kTextStyle));
    // Halfway, in a field whose top is 0, the label's top is 16 + 0.5 * (8 - 16) = 12 and its line
    // height 24 + 0.5 * (16 - 24) = 20. Its middle is then at 22, on the way from 28 to 16.
    const qreal top = restTop + t * (floatTop - restTop);
    const qreal lineHeight = kTextLineHeight + t * (kFloatingLabelLineHeight - kTextLineHeight);
    const QFont font = textFont(kTextStyle, this->font());
    painter.setFont(font);
    // The origin goes to the left edge and middle of the label before scaling, so the label
    // shrinks in place and doesn't drift sideways.
    painter.translate(textLeft(), top + lineHeight / 2);
    painter.scale(scale, scale);
    // Text is measured before scaling, so the room is divided by the scale: at 0.8, a room of 200
    // holds 250 unscaled pixels, which fill 200 on screen.
    const QString text = QFontMetrics(font).elidedText(m_label, Qt::ElideRight, int(room / scale));
    painter.drawText(QRectF(0, -kTextLineHeight / 2.0, room / scale, kTextLineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}
