#include "ToDoSyncStatus.h"

#include "NSDateFormatter.h"
#include "NSLocalizedString.h"

std::string ToDoSyncStatus::line(const NSDate& now) const
{
    if (!account) return "";
    if (syncing) return NSLocalizedString("Syncing…");
    if (lastError) return NSLocalizedStringWithArgument("Not synced: %s", *lastError);
    if (!lastSyncDate) return NSLocalizedString("Not synced yet");
    double seconds = now.timeIntervalSinceDate(*lastSyncDate);
    // A clock set back shows the last sync as just now rather than in the future.
    if (seconds < 60) return NSLocalizedString("Synced just now");
    if (seconds < 3600)
        return NSLocalizedPluralString("Synced %d minute ago", "Synced %d minutes ago",
                                       static_cast<unsigned long>(seconds / 60));
    if (seconds < 24 * 3600)
        return NSLocalizedPluralString("Synced %d hour ago", "Synced %d hours ago",
                                       static_cast<unsigned long>(seconds / 3600));
    auto formatter = NSDateFormatter::init();
    formatter->setDateStyle(NSDateFormatterMediumStyle);
    formatter->setTimeStyle(NSDateFormatterShortStyle);
    return NSLocalizedStringWithArgument("Synced on %s", formatter->stringFromDate(*lastSyncDate));
}
