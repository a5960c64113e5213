#pragma once
// The cell of the list by day: a completion mark, the title (red when overdue and not
// completed) and the time of day in grey at the right, each centred vertically. Its sections are
// headed by the day of their first event.

#include "CGGeometry.h"
#include "ToDoCell.h"

#include <memory>
#include <optional>
#include <string>

class ToDoTitleAndPriorityCell : public ToDoCell {
public:
    void layoutSubviews() override;
    // The first event's day ("Tue, Mar 2"); none when it has no due date.
    static std::optional<std::string> titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>& event);

    // The view of the completion mark: none until a layout pass has loaded the image.
    std::shared_ptr<UIView> completionStatusView() const { return completionStatusView_; }

    // The row's arithmetic, apart from the views, in content-view coordinates.
    // The mark's frame, made once: 10 points in, centred vertically (cut toward zero).
    static CGRect completionMarkFrame(CGRect contentBounds, CGSize imageSize);
    struct RowFrames {
        CGRect title;
        CGRect detail;
    };
    // From the frames the subtitle layout gave the labels, the mark's frame (zero without one),
    // the detail label's alpha and its frame before the subtitle layout: with the detail shown,
    // the time at the right and the title between mark and time; with it hidden, the detail
    // back where it was and the title running to 10 points short of the right edge.
    static RowFrames arrangeRow(CGRect contentBounds, CGRect mark, CGRect titleFrame, CGRect detailFrame,
                                double detailAlpha, CGRect detailFrameBefore);

private:
    std::shared_ptr<UIView> completionStatusView_;
};
