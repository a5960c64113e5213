/*
 * Draws the rows of the event list in two styles and answers class-level questions about cell
 * classes found by name. A class name resolves to a cached class object, which supplies the reuse
 * identifier, makes cells and finds the section header title. A row's look is decided in
 * layoutSubviews, which fills the labels from the current event, lets the base class place them,
 * and in the by-day style then moves them to frames computed by static functions. Cells are
 * reused, so each pass sets every text and colour again, even without an event.
 */
#include "ToDoListViewCell.h"

#include "NSDateAdditions.h"
#include "NSLog.h"
#include "UIColor.h"
#include "UIImage.h"
#include "UIImageView.h"

#include <cmath>
#include <map>
#include <mutex>

MIRELDA_REGISTER_SUBCLASS(ToDoPriorityCell, ToDoCell);
MIRELDA_REGISTER_SUBCLASS(ToDoTitleAndPriorityCell, ToDoCell);

namespace {

constexpr CGFloat kMargin = 10;
constexpr char kCompletionImageName[] = "CompletionState-Complete.png";

// v cut toward zero to a whole number, kept as a floating value.
CGFloat truncated(CGFloat v) { return std::trunc(v); }

using HeaderTitle = std::optional<std::string> (*)(const std::shared_ptr<ToDoEvent>&);

// Each cell class's own header answer, by class name.
const std::map<std::string, HeaderTitle>& headerTitles()
{
    // The keys must equal the registered class names, since the lookup compares them with the name
    // of each class in the chain. Static functions cannot be overridden, so this table does the
    // dispatch by class.
    static const std::map<std::string, HeaderTitle> titles{
        {"ToDoCell", &ToDoCell::titleForHeaderWithFirstSectionEvent},
        {"ToDoPriorityCell", &ToDoPriorityCell::titleForHeaderWithFirstSectionEvent},
        {"ToDoTitleAndPriorityCell", &ToDoTitleAndPriorityCell::titleForHeaderWithFirstSectionEvent},
    };
    return titles;
}

// A null event or one without a due date is not overdue. Completion is left to the caller, as the
// two cell styles treat it differently.
bool isOverdue(const ToDoEvent* event) { return event && event->dueDate() && isOlderThanToday(*event->dueDate()); }

}  // namespace

// ---- Common ------------------------------------------------------------------------------------

std::optional<std::string> ToDoCell::titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>&)
{
    return std::string();
}

void setUpToDoCell(ToDoCell& cell, const std::string& reuseIdentifier)
{
    cell.setupWithStyle(UITableViewCellStyleSubtitle, reuseIdentifier);
    cell.setOpaque(true);
}

const ToDoCellClass* ToDoCellClass::classNamed(const std::string& name) { return classFromClass(NSClassFromString(name)); }

const ToDoCellClass* ToDoCellClass::classFromClass(const NSClass* cls)
{
    const NSClass* base = NSClassRegistry::classForType(typeid(ToDoCell));
    if (!cls || !base || !cls->isSubclassOf(*base)) return nullptr;
    // One object per class, made on first demand and kept, as the classes themselves are.
    static std::mutex mutex;
    // The map owns the objects and no entry is erased, so a returned pointer stays valid while
    // other classes are added. The lock covers both lookup and creation.
    static std::map<const NSClass*, std::unique_ptr<ToDoCellClass>> classes;
    std::lock_guard lock(mutex);
    auto& entry = classes[cls];
    if (!entry) entry = std::make_unique<ToDoCellClass>(cls);
    return entry.get();
}

// Using the class name keeps the cells of the two display modes apart when the table is asked for
// a reusable one.
std::string ToDoCellClass::reuseIdentifier() const { return NSStringFromClass(*cls_); }

std::optional<std::string> ToDoCellClass::titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>& event) const
{
    for (const NSClass* c = cls_; c; c = c->superclass) {
        auto it = headerTitles().find(c->name);
        if (it != headerTitles().end()) return it->second(event);
    }
    return std::string();
}

std::shared_ptr<ToDoCell> ToDoCellClass::initWithReuseIdentifier(const std::string& reuseIdentifier) const
{
    if (!cls_->make) return nullptr;
    auto cell = std::dynamic_pointer_cast<ToDoCell>(cls_->make());
    if (!cell) return nullptr;
    setUpToDoCell(*cell, reuseIdentifier);
    return cell;
}

// ---- ToDoPriorityCell --------------------------------------------------------------------------

std::optional<std::string> ToDoPriorityCell::titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>&)
{
    return std::nullopt;
}

void ToDoPriorityCell::layoutSubviews()
{
    auto event = toDoEvent();
    auto title = textLabel();
    auto detail = detailTextLabel();
    auto titleColor = UIColor::blackColor();
    auto detailColor = UIColor::whiteColor();
    if (isOverdue(event.get())) {
        // Overdue, completed or not.
        titleColor = detailColor = UIColor::colorWithRed(1.0, 0.0, 0.0, 0.5);
    }
    title->setText(event ? event->title() : std::string());
    title->setTextColor(titleColor);
    std::optional<std::string> due;
    if (event && event->dueDate()) due = longEventDateLocalizedString(*event->dueDate());
    detail->setText(due.value_or(std::string()));
    detail->setTextColor(detailColor);
    ToDoCell::layoutSubviews();
}

// ---- ToDoTitleAndPriorityCell ------------------------------------------------------------------

ToDoTitleAndPriorityCell::~ToDoTitleAndPriorityCell() { completionStatusView_.reset(); }

std::optional<std::string> ToDoTitleAndPriorityCell::titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>& event)
{
    if (!event || !event->dueDate()) return std::nullopt;
    return monthAndDayLocalizedString(*event->dueDate());
}

// With a content height of 44 and an image height of 20, y is (44 - 20) * 0.5 = 12.
CGRect ToDoTitleAndPriorityCell::completionMarkFrame(CGRect contentBounds, CGSize imageSize)
{
    return CGRectMake(kMargin, truncated((CGRectGetHeight(contentBounds) - imageSize.height) * 0.5f), imageSize.width,
                      imageSize.height);
}

// For bounds 320 by 44 at the origin, a mark ending at x 30 and a time label 50 by 18, the time
// goes to x 260, y 13. The title starts at 40 and is 250 - 10 - 40 = 200 wide, leaving 20 points
// before the time. With the time hidden its width is 320 - 10 - 40 = 270.
ToDoTitleAndPriorityCell::RowFrames ToDoTitleAndPriorityCell::arrangeRow(CGRect b, CGRect mark, CGRect tf, CGRect df,
                                                                         double detailAlpha, CGRect detailFrameBefore)
{
    RowFrames frames;
    CGFloat right;
    if (detailAlpha > 0) {
        df.origin.x = truncated(CGRectGetMaxX(b) - df.size.width - kMargin);
        df.origin.y = truncated((CGRectGetHeight(b) - df.size.height) * 0.5f);
        frames.detail = df;
        right = df.origin.x - kMargin;
    } else {
        frames.detail = detailFrameBefore;
        right = CGRectGetMaxX(b);
    }
    tf.origin.x = truncated(CGRectGetMaxX(mark) + kMargin);
    tf.size.width = truncated(right - kMargin - tf.origin.x);
    tf.origin.y = truncated((CGRectGetHeight(b) - tf.size.height) * 0.5f);
    frames.title = tf;
    return frames;
}

void ToDoTitleAndPriorityCell::layoutSubviews()
{
    auto event = toDoEvent();
    auto title = textLabel();
    auto detail = detailTextLabel();
    bool completed = event && event->isCompleted();

    title->setText(event ? event->title() : std::string());
    title->setTextColor(isOverdue(event.get()) && !completed ? UIColor::redColor() : UIColor::blackColor());
    std::optional<std::string> time;
    if (event && event->dueDate()) time = timeOfDayLocalizedString(*event->dueDate());
    detail->setText(time.value_or(std::string()));
    detail->setTextColor(UIColor::colorWithWhite(0.35, 1.0));
    detail->setAlpha(showingDeleteConfirmation() ? 0.0 : 1.0);
    double detailAlpha = detail->alpha();
    // Read before the base layout moves the label, because arrangeRow hands this frame back when
    // the time is hidden.
    CGRect detailBefore = detail->frame();

    ToDoCell::layoutSubviews();

    CGRect titleFrame = title->frame();
    CGRect detailFrame = detail->frame();
    CGRect content = contentView()->bounds();
    CGRect mark = CGRectZero;
    // The view is made once per cell. While the image cannot be loaded, every pass tries again and
    // shows completion through the accessory instead.
    if (!completionStatusView_) {
        if (auto image = UIImage::imageNamed(kCompletionImageName)) {
            auto view = UIImageView::initWithImage(image);
            completionStatusView_ = view;
            mark = completionMarkFrame(content, view->frame().size);
            view->setFrame(mark);
            contentView()->addSubview(view);
        } else {
            NSLog(std::string("ERROR: Unable to load image: '") + kCompletionImageName);
            setAccessoryType(completed ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
        }
    }
    if (completionStatusView_) {
        mark = completionStatusView_->frame();
        // An uncompleted event hides the mark by alpha and keeps its frame, so titles start at the
        // same x either way.
        completionStatusView_->setAlpha(completed ? 1.0 : 0.0);
    }
    RowFrames frames = arrangeRow(content, mark, titleFrame, detailFrame, detailAlpha, detailBefore);
    // Both frames are set after the base layout, which would otherwise overwrite them.
    detail->setFrame(frames.detail);
    title->setFrame(frames.title);
}
