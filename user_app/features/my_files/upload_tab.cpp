/*
 * Builds one scrolling column: a button, an upload area handed in by the caller, and a wrapping
 * group of chips that name the supported kinds of file. The chips paint themselves from a label,
 * an icon and a colour, and report their own size so that the flow layout can place them. The
 * column follows the width of the viewport, so it scrolls only up and down.
 */
#include "features/my_files/upload_tab.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icon.h"
#include "core/ui/text_style.h"
#include "features/my_files/file_card.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

// One kind of supported file: a pill filled and edged with tints of the kind's colour, holding
// its icon and name in the colour itself. Information only; it cannot be tapped.
class SupportedKindChip : public QWidget {
public:
    static constexpr int kHeight = 32;
    static constexpr int kPadding = 12;
    static constexpr int kIconSize = 16;
    static constexpr int kIconGap = 6;
    // Opacities of the kind's colour: the fill is fainter than the edge, so the pill keeps a
    // visible outline.
    static constexpr qreal kFill = 0.1;
    static constexpr qreal kEdge = 0.3;

    SupportedKindChip(const QString& label, const QString& iconName, const QColor& color,
                      QWidget* parent = nullptr)
        : QWidget(parent)
        , m_label(label)
        , m_iconName(iconName)
        , m_color(color) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The font is set on the widget itself because sizeHint measures with it and paintEvent
        // draws with it; setting it in one of them alone could cut the label.
        QFont labelFont = textFont(TextStyle::Detail, font());
        labelFont.setWeight(QFont::Medium);
        setFont(labelFont);
        // The label is only painted, so a screen reader would otherwise find no text here.
        setAccessibleName(label);
    }

    [[nodiscard]] QSize sizeHint() const override {
        // Rounded up, since cutting the fraction could clip the last letter. A label 41.2 wide
        // counts as 42, which gives 2 * 12 + 16 + 6 + 42 = 88 pixels.
        const qreal text = std::ceil(QFontMetricsF(font()).horizontalAdvance(m_label));
        return {int(2 * kPadding + kIconSize + kIconGap + text), kHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen 1 wide is centred on its path, so half a pixel inside each edge keeps the outline
        // within the widget. A chip of 88 by 32 gets a pill of 87 by 31 with a corner radius of
        // 15.5, half its height, which makes the ends round.
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Palette::tint(m_color, kEdge), 1));
        painter.setBrush(Palette::tint(m_color, kFill));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.drawPixmap(QPointF(kPadding, (height() - kIconSize) / 2.0),
                           Icon::pixmap(m_iconName, m_color, kIconSize, *this));
        painter.setPen(m_color);
        // The text starts at 12 + 16 + 6 = 34, the same sum that sizeHint reserves; change both
        // together.
        painter.drawText(QRectF(kPadding + kIconSize + kIconGap, 0, width(), height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }

private:
    QString m_label;
    QString m_iconName;
    QColor m_color;
};

} // namespace

UploadTab::UploadTab(QWidget* uploadArea, QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The content is resized to the viewport, so the chips wrap instead of running out sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_layout->setSpacing(kSpacing);

    m_createFolder = new Button(tr("Create Folder"), Button::Style::Outlined, content);
    m_createFolder->setIconName(QStringLiteral("create_new_folder"));
    m_createFolder->setColor(Role::accent);
    m_createFolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_layout->addWidget(m_createFolder);
    // Adding it to the layout makes the content widget its parent, so it is deleted with the tab.
    m_layout->addWidget(uploadArea);

    auto* supported = new QLabel(tr("Supported files:"), content);
    QPalette mutedText = supported->palette();
    mutedText.setColor(QPalette::WindowText, Role::muted);
    supported->setPalette(mutedText);
    m_layout->addWidget(supported);

    auto* kinds = new QWidget(content);
    auto* flow = new FlowLayout(kinds);
    struct Kind {
        QString label, icon;
        QColor color;
    };
    // The labels are translated when the tab is built; the order here is the order of the chips.
    const Kind list[] = {
        {tr("PDF"), QStringLiteral("picture_as_pdf"), FileColors::pdf},
        {tr("Word"), QStringLiteral("description"), FileColors::document},
        {tr("Excel"), QStringLiteral("table_chart"), FileColors::spreadsheet},
        {tr("Images"), QStringLiteral("image"), FileColors::image},
        {tr("PowerPoint"), QStringLiteral("slideshow"), FileColors::slideshow},
        {tr("Text"), QStringLiteral("text_snippet"), FileColors::text},
    };
    for (const Kind& kind : list)
        flow->addWidget(new SupportedKindChip(kind.label, kind.icon, kind.color, kinds));
    m_layout->addWidget(kinds);
    // Keeps the column at the top when the tab is taller than its content.
    m_layout->addStretch();
    // Comes last because QScrollArea expects the widget to have its layout already. The scroll
    // area owns the widget from here on.
    setWidget(content);
}
