#include "app/away_notifications.h"

namespace morvane {

// Windows has no notification service with actions, and the tray's one balloon belongs to the
// download notices (a click on it opens their folder): the watch and the automatic download
// work there, and their news is not told.
AwayNotifications::AwayNotifications(EpisodeWatch &, AutoDownload &, EpisodeSession &) {}

AwayNotifications::~AwayNotifications() = default;

} // namespace morvane
