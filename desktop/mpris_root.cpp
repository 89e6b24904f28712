/*
 * Answers for the program as a whole; the two commands are queued through the service, so the bus
 * call returns before the window is raised or the user is asked.
 */
#include "desktop/mpris_root.h"

#include "desktop/media_controls.h"
#include "desktop/mpris_service.h"

namespace morvane {

MprisRoot::MprisRoot(MprisService *service) : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRoot::identity() const
{
    return QStringLiteral("Morvane");
}

QString MprisRoot::desktopEntry() const
{
    return service_->desktopEntry();
}

void MprisRoot::Raise()
{
    service_->later([this] { service_->controls().raiseWindow(); });
}

void MprisRoot::Quit()
{
    service_->later([this] { service_->controls().askToQuit(); });
}

} // namespace morvane
