#pragma once

#include "core/ui/text_style.h"

#include <QString>
#include <QWidget>

class IconButton;
class QLineEdit;
class QVariantAnimation;

// A filled text field with a floating label. At rest the label sits inside the field; while the
// field has the focus or holds text it floats above the text. A focused field shows an outline in
// the accent colour. The accessible name of the inner line edit, the control that takes the
// focus and the keys, is the label.
class TextField : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 56;
    static constexpr int kDefaultWidth = 280;
    static constexpr int kPadding = 16;
    static constexpr int kIconPadding = 12;
    static constexpr int kIconSize = 24;
    static constexpr int kIconGap = 16;
    static constexpr TextStyle kTextStyle = TextStyle::BodyLarge;
    static constexpr int kTextLineHeight = 24;
    static constexpr TextStyle kFloatingLabelStyle = TextStyle::Caption;
    // The character that stands for each hidden character of a password.
    static constexpr int kPasswordBullet = 0x2022;
    static constexpr int kFloatingLabelTop = 8;
    static constexpr int kFloatingLabelLineHeight = 16;
    static constexpr int kFloatMs = 150;
    // Disabled fields keep a trace of their container.
    static constexpr qreal kDisabledFill = 0.04;

    explicit TextField(const QString& label = {}, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);

    [[nodiscard]] QString label() const { return m_label; }
    void setLabel(const QString& label);
    // Shown in the empty field once the label has floated away.
    [[nodiscard]] QString hint() const { return m_hint; }
    void setHint(const QString& hint);
    // An icon from :/icons before the text. Empty for none.
    void setPrefixIcon(const QString& name);

    // Masks the text.
    void setPasswordMode(bool on);
    [[nodiscard]] bool isPasswordMode() const { return m_passwordMode; }
    // In password mode, a trailing button that shows and hides the text.
    void setRevealToggleVisible(bool visible);
    void setTextRevealed(bool revealed);
    [[nodiscard]] bool isTextRevealed() const { return m_revealed; }

    // For focus, validators, selection and the like.
    [[nodiscard]] QLineEdit* lineEdit() const { return m_edit; }
    [[nodiscard]] bool isLabelFloating() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString& text);
    // Return or Enter in the field.
    void submitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh(bool animate);
    void layoutChildren();
    [[nodiscard]] int textLeft() const;
    [[nodiscard]] int textRight() const;

    QLineEdit* m_edit;
    IconButton* m_reveal;
    QVariantAnimation* m_float;
    QString m_label;
    QString m_hint;
    QString m_prefixIcon;
    bool m_passwordMode = false;
    bool m_revealToggleVisible = false;
    bool m_revealed = false;
    qreal m_floatProgress = 0; // 0 at rest, 1 floating
};
