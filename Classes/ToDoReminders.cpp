#include "ToDoReminders.h"
#include "NSLocalizedString.h"

#include "NSAtomicFileWriter.h"
#include "NSDateFormatter.h"
#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "ToDoEventStore.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

std::string dueText(const NSDate& date)
{
    auto formatter = NSDateFormatter::init();
    formatter->setDateStyle(NSDateFormatterMediumStyle);
    formatter->setTimeStyle(NSDateFormatterShortStyle);
    return formatter->stringFromDate(date);
}

}  // namespace

ToDoReminders::ToDoReminders(std::shared_ptr<ToDoEventStore> store, std::string stateFile,
                             std::shared_ptr<ToDoReminderPresenter> presenter)
    : store_(std::move(store)), stateFile_(std::move(stateFile)), presenter_(std::move(presenter))
{
}

ToDoReminders::~ToDoReminders()
{
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (timer_) timer_->invalidate();
}

void ToDoReminders::start(bool remindWhatCameDueBefore)
{
    if (started_ || !store_) return;
    started_ = true;
    loadState();
    if (!remindWhatCameDueBefore) {
        NSDate now = NSDate::date();
        bool any = false;
        for (const auto& event : store_->events())
            if (!event->isCompleted() && event->dueDate() && !(now < *event->dueDate())) {
                reminded_[event->uid()] = event->dueDate()->timeIntervalSinceReferenceDate();
                any = true;
            }
        if (any) saveState();
    }
    auto self = std::static_pointer_cast<ToDoReminders>(shared_from_this());
    std::weak_ptr<ToDoReminders> weak = self;
    NSNotificationCenter::defaultCenter().addObserver(
        self,
        [weak](const NSNotification&) {
            if (auto reminders = weak.lock()) reminders->checkSoon();
        },
        std::string(ToDoEventStoreDidChangeNotification), store_);
    check();
}

void ToDoReminders::stop()
{
    if (!started_) return;
    started_ = false;
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (timer_) timer_->invalidate();
    timer_.reset();
    checkPending_ = false;
    if (presenter_ && !showing_.empty()) presenter_->withdrawAllReminders();
    showing_.clear();
}

void ToDoReminders::checkSoon()
{
    if (!started_) return;
    // A burst of changes (an import, an edit's removal and insertion) is looked at once, after it.
    if (checkPending_) return;
    checkPending_ = true;
    if (timer_) timer_->invalidate();
    std::weak_ptr<ToDoReminders> weak = std::static_pointer_cast<ToDoReminders>(shared_from_this());
    timer_ = NSTimer::scheduledTimerWithTimeInterval(0, false, [weak](NSTimer&) {
        if (auto reminders = weak.lock()) reminders->check();
    });
}

void ToDoReminders::check()
{
    if (!started_) return;
    checkPending_ = false;
    NSDate now = NSDate::date();
    // A reminder shown goes when its event is gone, completed, or due at another time.
    std::vector<std::string> withdrawn;
    for (auto shown = showing_.begin(); shown != showing_.end();) {
        auto event = eventWithUID(shown->first);
        bool holds = event && !event->isCompleted() && event->dueDate() &&
                     event->dueDate()->timeIntervalSinceReferenceDate() == shown->second;
        if (holds) {
            ++shown;
            continue;
        }
        withdrawn.push_back(shown->first);
        shown = showing_.erase(shown);
    }
    if (!withdrawn.empty() && presenter_) presenter_->withdrawReminders(withdrawn);
    std::vector<std::shared_ptr<ToDoEvent>> due;
    double next = std::numeric_limits<double>::infinity();
    for (const auto& event : store_->events()) {
        if (event->isCompleted() || !event->dueDate()) continue;
        double when = event->dueDate()->timeIntervalSinceReferenceDate();
        if (when > now.timeIntervalSinceReferenceDate()) {
            next = std::min(next, when);
            continue;
        }
        auto found = reminded_.find(event->uid());
        if (found != reminded_.end() && found->second == when) continue;
        due.push_back(event);
    }
    // With nothing to show them (no session bus) nothing counts as reminded.
    if (!due.empty() && presenter_) {
        std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return *a->dueDate() < *b->dueDate(); });
        std::vector<std::string> uids;
        for (const auto& event : due) {
            double when = event->dueDate()->timeIntervalSinceReferenceDate();
            reminded_[event->uid()] = when;
            showing_[event->uid()] = when;
            uids.push_back(event->uid());
        }
        saveState();
        if (due.size() == 1) {
            presenter_->showReminder({due.front()->title(),
                                      NSLocalizedStringWithArgument("Due %s", dueText(*due.front()->dueDate())),
                                      due.front()->uid(), uids});
        } else {
            std::string titles;
            for (std::size_t i = 0; i < due.size() && i < 5; ++i) titles += (i ? "\n" : "") + due[i]->title();
            if (due.size() > 5) titles += "\n…";
            presenter_->showReminder(
                {NSLocalizedPluralString("%d event came due", "%d events came due", due.size()), titles, "", uids});
        }
    }
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (std::isfinite(next)) {
        std::weak_ptr<ToDoReminders> weak = std::static_pointer_cast<ToDoReminders>(shared_from_this());
        // A little past the due second, so the clock has surely reached it when the timer fires.
        timer_ = NSTimer::scheduledTimerWithTimeInterval(next - now.timeIntervalSinceReferenceDate() + 0.01, false,
                                                         [weak](NSTimer&) {
                                                             if (auto reminders = weak.lock()) reminders->check();
                                                         });
    }
}

std::shared_ptr<ToDoEvent> ToDoReminders::eventWithUID(const std::string& uid) const
{
    if (!store_ || uid.empty()) return nullptr;
    for (const auto& event : store_->events())
        if (event->uid() == uid) return event;
    return nullptr;
}

void ToDoReminders::markCompleted(const std::string& uid)
{
    auto event = eventWithUID(uid);
    if (!event || event->isCompleted()) return;
    ToDoEventValues values = event->values();
    values.completed = true;
    store_->updateEvent(event, values, NSLocalizedString("Edit"));
}

void ToDoReminders::open(const std::string& uid)
{
    // A summary names no event: the window alone comes forward.
    auto event = eventWithUID(uid);
    if ((event || uid.empty()) && openHandler_) openHandler_(event);
}

void ToDoReminders::loadState()
{
    std::ifstream in(stateFile_);
    std::string line;
    while (std::getline(in, line)) {
        auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        char* end = nullptr;
        std::string number = line.substr(tab + 1);
        double when = std::strtod(number.c_str(), &end);
        if (end == number.c_str() || !std::isfinite(when)) continue;
        reminded_[line.substr(0, tab)] = when;
    }
}

void ToDoReminders::saveState() const
{
    // Only the store's events are kept: a deleted event's line goes with the next reminder.
    std::ostringstream out;
    out.precision(17);
    for (const auto& [uid, when] : reminded_)
        if (uid.find_first_of("\t\n") == std::string::npos && eventWithUID(uid)) out << uid << '\t' << when << '\n';
    std::string error;
    if (!NSAtomicFileWriter::writeData(out.str(), stateFile_, &error))
        NSLog(NSLocalizedStringWithArgument("Could not keep which events were reminded (%s)", error));
}
