#pragma once

#include "core/ui/dialog.h"

#include <QColor>
#include <QString>
#include <qcoro/qcorotask.h>

class QAbstractButton;

// Who made the application and how to reach them: a header and five link rows that open in the
// system's browser or mail program. It talks to no hub, keeps no state, stays open when a link is
// used and closes by "Close" or a click beside it, with no result.
class SocialLinksDialog : public Dialog {
    Q_OBJECT

public:
    static constexpr int kContentWidth = 340;
    static constexpr int kBadgeSize = 64;
    static constexpr int kBadgeIconSize = 32;
    static constexpr qreal kBadgeRadius = 16;
    static constexpr int kHeaderGap = 8;
    static constexpr int kRowsGap = 20;
    static constexpr int kRowSpacing = 8;

    explicit SocialLinksDialog(QWidget* anyWidgetInWindow);

private:
    // One link row: the icon in `color`, the label over the subtitle, and the mark of a link that
    // opens elsewhere. A click or Enter runs _launch with `target`.
    QAbstractButton* _socialButton(const QColor& color, const QString& icon, const QString& label,
                                   const QString& subtitle, const QString& target);
    // Opens `target` outside the application when the system can; nothing happens otherwise.
    QCoro::Task<> _launch(QString target);
};
