#include "ToDoTitleAndPriorityCell.h"

#include "NSClassRegistry.h"
#include "NSDateAdditions.h"
#include "NSLog.h"
#include "ToDoListViewCell.h"
#include "UIColor.h"
#include "UIImage.h"
#include "UIImageView.h"

#include <cmath>

MIRELDA_REGISTER_SUBCLASS(ToDoTitleAndPriorityCell, ToDoCell);

namespace {
constexpr CGFloat kMargin = 10;
constexpr char kCompletionImageName[] = "CompletionState-Complete.png";

// v cut toward zero to a whole number, kept as a floating value.
CGFloat truncated(CGFloat v) { return std::trunc(v); }
}  // namespace

std::optional<std::string> ToDoTitleAndPriorityCell::titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>& event)
{
    if (!event || !event->dueDate()) return std::nullopt;
    return dayHeaderLocalizedString(*event->dueDate());
}

CGRect ToDoTitleAndPriorityCell::completionMarkFrame(CGRect contentBounds, CGSize imageSize)
{
    return CGRectMake(kMargin, truncated((CGRectGetHeight(contentBounds) - imageSize.height) * 0.5f), imageSize.width,
                      imageSize.height);
}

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
    auto titleColor = UIColor::blackColor();
    if (completed)
        titleColor = completedToDoTextColor();
    else if (isOverdueToDoEvent(event.get()))
        titleColor = overdueToDoTextColor();
    title->setTextColor(titleColor);
    std::optional<std::string> time;
    if (event && event->dueDate()) time = timeOfDayLocalizedString(*event->dueDate());
    detail->setText(detailTextMarkingOverdue(event.get(), time.value_or(std::string()), OverdueMark::Sign));
    detail->setTextColor(toDoDetailTextColor());
    detail->setAlpha(showingDeleteConfirmation() ? 0.0 : 1.0);
    double detailAlpha = detail->alpha();
    CGRect detailBefore = detail->frame();

    ToDoCell::layoutSubviews();

    CGRect titleFrame = title->frame();
    CGRect detailFrame = detail->frame();
    CGRect content = contentView()->bounds();
    CGRect mark = CGRectZero;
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
        completionStatusView_->setAlpha(completed ? 1.0 : 0.0);
    }
    RowFrames frames = arrangeRow(content, mark, titleFrame, detailFrame, detailAlpha, detailBefore);
    detail->setFrame(frames.detail);
    title->setFrame(frames.title);
}
