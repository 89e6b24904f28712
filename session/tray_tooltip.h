#pragma once

#include <QString>

namespace morvane {

// The tray icon's tooltip: what plays (its title), elapsed / total, the speed when it is not
// 1.0 and the sleep time, one line each; empty while nothing is open.
struct TrayToolTipParts
{
    QString title;
    int positionMs = 0;
    int lengthMs = 0; // 0: nothing open
    double speed = 1.0;
    QString sleep; // "취침 HH:MM", or empty
};
QString TrayToolTip(const TrayToolTipParts &parts);

} // namespace morvane
