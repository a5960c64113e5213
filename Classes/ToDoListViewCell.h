#pragma once
// The event list's two cell classes, and the group Common that every event cell class shares:
// making a cell, the class-level reuse identifier (the class's name) and the header titles.
//
// - ToDoPriorityCell (the list ordered by priority): the title, and the full due date below it
//   in white; both in half-transparent red when the event is overdue. Sections have no header.
// - ToDoTitleAndPriorityCell (the list by day): a completion mark, the title (red when overdue
//   and not completed) and the time of day in grey at the right, each centred vertically.
//   Sections are headed by the day of their first event.
//
// A display mode names its cell class by name; ToDoCellClass answers the class-level questions
// of a class found that way.

#include "CGGeometry.h"
#include "NSClassRegistry.h"
#include "ToDoCell.h"

#include <memory>
#include <optional>
#include <string>

// --- Common ---

// What making a cell does to a fresh instance: the subtitle style, the reuse identifier, opaque.
void setUpToDoCell(ToDoCell& cell, const std::string& reuseIdentifier);

// A new cell of the class, set up so.
template <typename Cell = ToDoCell>
std::shared_ptr<Cell> initWithReuseIdentifier(const std::string& reuseIdentifier)
{
    auto cell = std::make_shared<Cell>();
    setUpToDoCell(*cell, reuseIdentifier);
    return cell;
}

// A cell class as an object, for the class-level operations of a class known by its name.
class ToDoCellClass {
public:
    // The class of that name when it is ToDoCell or a registered subclass of it; none otherwise.
    static const ToDoCellClass* classNamed(const std::string& name);
    static const ToDoCellClass* classFromClass(const NSClass* cls);
    template <typename Cell>
    static const ToDoCellClass& of()
    {
        return *classFromClass(NSClassRegistry::classForType(typeid(Cell)));
    }

    const NSClass& cls() const { return *cls_; }
    // The class's name: "ToDoTitleAndPriorityCell", "ToDoPriorityCell".
    std::string reuseIdentifier() const;
    // The class's own answer, or that of its nearest superclass that has one.
    std::optional<std::string> titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>& event) const;
    // A new cell of the class (initWithReuseIdentifier above); none when the class cannot be made.
    std::shared_ptr<ToDoCell> initWithReuseIdentifier(const std::string& reuseIdentifier) const;

    explicit ToDoCellClass(const NSClass* cls) : cls_(cls) {}

private:
    const NSClass* cls_;
};

// --- The two cell classes ---

class ToDoPriorityCell : public ToDoCell {
public:
    void layoutSubviews() override;
    // No header: none.
    static std::optional<std::string> titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>& event);
};

class ToDoTitleAndPriorityCell : public ToDoCell {
public:
    ~ToDoTitleAndPriorityCell() override;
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
