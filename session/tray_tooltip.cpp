/*
 * Joins the lines that have something to say; the times line is there whenever a length is known,
 * the title and sleep lines only when not empty.
 */
#include "session/tray_tooltip.h"

#include "player/play_time.h"
#include "session/commands.h"

#include <QStringList>

namespace morvane {

QString TrayToolTip(const TrayToolTipParts &p)
{
    if (p.lengthMs <= 0)
        return QString();
    QStringList lines;
    if (!p.title.isEmpty())
        lines << p.title;
    QString times =
        FormatPlayTime(p.positionMs) + QStringLiteral(" / ") + FormatPlayTime(p.lengthMs);
    // 1.0 is exact in a double, so a plain comparison is enough.
    if (p.speed != 1.0)
        times += QStringLiteral(" (%1)").arg(SpeedText(p.speed));
    lines << times;
    if (!p.sleep.isEmpty())
        lines << p.sleep;
    return lines.join(u'\n');
}

} // namespace morvane
