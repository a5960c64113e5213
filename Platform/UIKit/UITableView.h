#pragma once
// A scrolling list of rows in sections. Only the visible rows have cells: rows that scroll out
// give their cells to a reuse pool per identifier, and dequeueReusableCellWithIdentifier hands
// them back. Row and header heights are fixed per table, so every position is arithmetic on the
// per-section counts cached at reloadData (prefix sums, and a binary search for the first visible
// section), in doubles: cells are placed at (exact y - contentOriginY()) and stay small.
//
// Plain style: section headers with their title, pinned at the top while their section scrolls
// beneath. Grouped style: sections as rounded groups inset from the sides, titles above them.
//
// Input: a click highlights the row (after a short delay, so a drag that becomes a scroll never
// flashes it) and selects it on release inside the row; a horizontal drag across a row, or a
// horizontal scroll to the right over it (a touchpad's two fingers, a tilted wheel), shows its
// Delete confirmation and a scroll back to the left puts it away; in editing mode the red
// control shows it. With the focus, Up/Down move a highlight a row, Page Up/Down a page, Home/End to
// the first/last row (each scrolling it into view); Return or Space selects it, Delete or
// Backspace asks to delete it, Return confirms and Escape cancels.

#include "NSIndexPath.h"
#include "UIScrollView.h"
#include "UITableViewCell.h"
#include "UITableViewDataSource.h"
#include "UITableViewDelegate.h"
#include "UITableViewDeletion.h"
#include "UITableViewEditingDataSource.h"
#include "UITableViewLayout.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class NSTimer;

enum UITableViewStyle { UITableViewStylePlain = 0, UITableViewStyleGrouped = 1 };

enum UITableViewRowAnimation {
    UITableViewRowAnimationFade = 0,
    UITableViewRowAnimationRight = 1,
    UITableViewRowAnimationLeft = 2,
    UITableViewRowAnimationTop = 3,
    UITableViewRowAnimationBottom = 4,
    UITableViewRowAnimationNone = 5,
    UITableViewRowAnimationMiddle = 6,
    UITableViewRowAnimationAutomatic = 100,  // the table's choice: a fade
};

enum UITableViewScrollPosition {
    UITableViewScrollPositionNone = 0,
    UITableViewScrollPositionTop = 1,
    UITableViewScrollPositionMiddle = 2,
    UITableViewScrollPositionBottom = 3,
};

enum UITableViewCellSeparatorStyle {
    UITableViewCellSeparatorStyleNone = 0,
    UITableViewCellSeparatorStyleSingleLine = 1,
};

class UITableView : public UIScrollView {
public:
    UITableView();
    ~UITableView() override;
    static std::shared_ptr<UITableView> initWithFrame(CGRect frame, UITableViewStyle style = UITableViewStylePlain);
    // What initWithFrame does to a fresh instance (interface files: the style is given first).
    void setupWithFrame(CGRect frame, UITableViewStyle style);
    void setupWithFrame(CGRect frame) override { setupWithFrame(frame, style_); }

    UITableViewStyle style() const { return style_; }

    // Not held.
    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource);
    std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UITableViewDelegate> delegate);

    // Fixed per table: 44 points a row; 22 points a titled header in the plain style (44 in the
    // grouped style, where an untitled section still keeps 10 points above and below it).
    CGFloat rowHeight() const { return rowHeight_; }
    void setRowHeight(CGFloat height);
    CGFloat sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(CGFloat height);
    UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style);
    std::shared_ptr<UIColor> separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::shared_ptr<UIColor> color);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }

    // Asks the data source its counts and titles again and rebuilds the visible cells (asking
    // only for the visible rows). Ends deletion animations, the selection and the confirmation;
    // the keyboard's highlight stays on its index path, or the nearest row there still is.
    void reloadData();
    // Whether the data source was asked since it was set: false until the first reload (which
    // the first layout makes, if no one did before), and again after setDataSource.
    bool hasLoadedData() const { return loaded_; }
    // A spare cell that was given the identifier and has scrolled out, or none.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // --- Counts and geometry (from the counts cached at the last reload or update) ---
    std::size_t numberOfSections() const { return layout_.numberOfSections(); }
    std::size_t numberOfRowsInSection(std::size_t section) const;
    // In bounds coordinates (relative to contentOriginY); the zero rectangle for a row or
    // section the table does not have.
    CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath) const;
    CGRect rectForSection(std::size_t section) const;
    CGRect rectForHeaderInSection(std::size_t section) const;
    // The row under a point of the bounds; none over a header, a gap or past the last row.
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point) const;
    // Exact content coordinates.
    std::optional<double> exactYForRowAtIndexPath(const NSIndexPath& indexPath) const;
    std::optional<NSIndexPath> indexPathForRowAtExactY(double y) const;

    // --- Visible rows ---
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    // The cell of a visible row; none otherwise.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath) const;
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell& cell) const;
    void scrollToRowAtIndexPath(const NSIndexPath& indexPath, UITableViewScrollPosition position, bool animated);

    // --- Selection ---
    std::optional<NSIndexPath> indexPathForSelectedRow() const { return selectedRow_; }
    void selectRowAtIndexPath(std::optional<NSIndexPath> indexPath, bool animated, UITableViewScrollPosition position);
    // Unselects the row; animated, its background fades.
    void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);
    // The row the keyboard's Up and Down keys have highlighted, if any.
    std::optional<NSIndexPath> indexPathForHighlightedRow() const { return keyboardRow_; }
    // Moves that highlight (none: removes it), as Up and Down do; a row the table does not have
    // highlights nothing.
    void highlightRowForKeyboard(std::optional<NSIndexPath> indexPath);

    // --- Editing ---
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);
    // The row showing its Delete confirmation, if one does (only one at a time).
    std::optional<NSIndexPath> indexPathForDeleteConfirmation() const { return confirmationRow_; }
    // Shows (or, with none, hides) a row's Delete confirmation, as a tap on its delete control does.
    void showDeleteConfirmationForRowAtIndexPath(std::optional<NSIndexPath> indexPath, bool animated);

    // --- Updates ---
    // Remove rows or whole sections with an animation while the rows below move up: Left and
    // Right slide them out sideways; Top slides them up under the row above, Bottom down under
    // the row below, Middle closes them toward their middle (each within the room they leave,
    // which closes with the rows below); Fade and Automatic fade them; None removes them at once,
    // after checking the data source's new counts against the old ones less the deletions: a
    // mismatch reloads the table and raises NSInternalInconsistencyException naming the section
    // and the counts.
    void deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation);
    void deleteSections(const std::set<std::size_t>& sections, UITableViewRowAnimation animation);

    // --- Views, input ---
    void layoutSubviews() override;
    void scrollViewDidScroll() override;
    void contentOriginDidChange() override;
    bool shouldBeginDragWithTranslation(CGPoint translation) override;
    bool canBecomeFirstResponder() const override { return true; }
    // Gaining the focus with no row highlighted highlights the first visible row (not on a press).
    bool becomeFirstResponder() override;
    // Where the keys do not reach the table (another control has the focus: a bar button, not
    // the find field that passes the arrows on), its highlighted row shows subdued.
    bool keysReachTable() const;
    void willMoveToWindow(UIWindow* newWindow) override;
    void didMoveToWindow() override;
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;
    void keyDown(const UIKey& key) override;
    // A vertical wheel or touchpad scroll also puts a Delete confirmation away.
    void scrollWheel(const UIEvent& event) override;
    // While a row shows its Delete confirmation (and the table has the focus, which showing one
    // gives it), a press anywhere but on that Delete button puts it away: inside the table the
    // press does nothing else (it comes to the table itself, not to a row's controls, and may
    // still scroll); elsewhere in the window it goes on to do its own job (a bar button fires).
    std::shared_ptr<UIView> focusedViewWillDeliverPress(const std::shared_ptr<UIView>& hit) override;
    // Not while a row shows its Delete confirmation: a press then is the confirmation's (its
    // Delete button, at the row's right end, or anywhere else to put it away).
    bool scrollbarTakesPress(CGPoint location) const override;
    // Section header views currently on screen, by section (tests, the window's redraw).
    std::vector<std::shared_ptr<UIView>> visibleHeaderViews() const;

    // To assistive tools a list of its shown section headers and rows, top to bottom.
    UIAccessibilityDescription accessibilityDescription() const override;
    std::vector<std::shared_ptr<UIView>> accessibilityChildren() const override;
    // Counted, the list has every section header and row as a child, in order, so that a screen
    // reader's "List with 100000 items" is true: the cells and header views on screen, and for
    // each one out of sight an element made when asked for (only the last few asked for are
    // kept), named as its cell would be. The selected child is the highlighted row, else the
    // selected one. (UITableViewAccessibility.cpp)
    std::optional<std::size_t> accessibilityChildCount() const override;
    std::shared_ptr<UIView> accessibilityChildAtIndex(std::size_t index) const override;
    std::optional<std::size_t> accessibilityIndexOfChild(const UIView& child) const override;
    std::vector<std::size_t> accessibilitySelectedChildIndexes() const override;
    std::shared_ptr<UIView> headerViewForSection(std::size_t section) const;
    // Seconds a press waits before it highlights its row.
    static constexpr double kHighlightDelay = 0.1;

private:
    friend class UITableViewCell;
    friend class UITableViewRowElement;
    struct Dying;
    // The highlighted row's look follows the window's focus.
    void firstResponderDidChange();

    // Where each section's accessibility children start (its header where it has one, then its
    // rows), worked out once per layout; the child index of a row.
    const std::vector<std::size_t>& accessibilityChildStarts() const;
    std::optional<std::size_t> accessibilityIndexOfRow(const NSIndexPath& indexPath) const;
    // What a row out of sight would tell (its name and description), from a cell the data
    // source makes for it and the table takes back.
    UIAccessibilityDescription accessibilityDescriptionOfRow(const NSIndexPath& indexPath);

    // Geometry: the data source's counts and titles (given the row counts) as a layout.
    UITableViewLayout askLayout(std::size_t sectionCount, const std::function<std::size_t(std::size_t)>& rowsIn);
    double contentY(double exactY) const { return exactY - contentOriginY(); }
    // The exact content y at the top of what is drawn (the offset on whole device pixels).
    double visibleTop() const { return contentOriginY() + static_cast<double>(bounds().origin.y); }
    CGFloat cellX() const;
    CGFloat cellWidth() const;

    // Cells.
    void layoutVisibleRows();
    // Keeping animations: frames change by moving the views along, animations and all.
    void placeVisibleViews(bool keepAnimations = false);
    std::shared_ptr<UITableViewCell> makeCell(const NSIndexPath& indexPath);
    void configureCell(UITableViewCell& cell, const NSIndexPath& indexPath);
    void enqueueCell(const std::shared_ptr<UITableViewCell>& cell);
    void layoutHeaders(bool keepAnimations = false);
    CGRect headerFrame(std::size_t section, bool pinned) const;
    void clearDying();
    void applyLayout(UITableViewLayout layout);

    // Input (UITableViewInput.cpp).
    void cellEditingControlTapped(UITableViewCell& cell);
    void cellDeleteConfirmationTapped(UITableViewCell& cell);
    void cellAccessoryTapped(UITableViewCell& cell);
    void cellSwipeScroll(UITableViewCell& cell, CGFloat dx);
    // The data source as the one that deletes rows; none when it does not.
    std::shared_ptr<UITableViewEditingDataSource> editingDataSource() const;
    bool canDeleteRow(const NSIndexPath& indexPath);
    bool canMoveRow(const NSIndexPath& indexPath);
    void prepareCellForEditing(UITableViewCell& cell, const NSIndexPath& indexPath);
    void commitDeletion(const NSIndexPath& indexPath);
    void pressBegan(CGPoint point);
    void cancelPress();
    void setPressedRow(std::optional<NSIndexPath> row);
    void selectRowByUser(const NSIndexPath& indexPath);
    void setKeyboardRow(std::optional<NSIndexPath> row);
    // Steps the highlight by rows across sections, stopping at the first or last row.
    void moveKeyboardRow(std::ptrdiff_t step);
    void highlightAndReveal(std::optional<NSIndexPath> row);
    std::size_t rowsPerPage() const;

    // Updates: a deletion is planned (and checked), the table's state and views remapped to the
    // new index paths, and then the change animated.
    void deleteAnimated(const std::vector<NSIndexPath>& rows, const std::set<std::size_t>& sections,
                        UITableViewRowAnimation animation);
    // The plan; on a mismatch the table reloads and raises NSInternalInconsistencyException.
    UITableViewDeletion planDeletion(const std::vector<NSIndexPath>& rows, const std::set<std::size_t>& sections);
    struct RemappedViews {
        std::vector<std::shared_ptr<Dying>> leaving;  // animated: the deleted rows' cells and headers
        std::map<std::size_t, std::shared_ptr<UIView>> keptHeaders;  // by new section
    };
    // The selection, the confirmation, the keyboard's highlight and the visible cells moved to
    // their new index paths; the deleted rows' cells leave (to the pool when not animated).
    RemappedViews remapForDeletion(const UITableViewDeletion& plan, bool animate);
    void animateDeletion(const UITableViewDeletion& plan, UITableViewLayout next, RemappedViews views,
                         UITableViewRowAnimation animation);
    void gatherIntoRooms(const std::vector<std::shared_ptr<Dying>>& leaving);

    UITableViewStyle style_ = UITableViewStylePlain;
    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    CGFloat rowHeight_ = 44;
    CGFloat sectionHeaderHeight_ = 22;
    UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyleSingleLine;
    std::shared_ptr<UIColor> separatorColor_;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;
    bool loaded_ = false;
    bool setUp_ = false;

    UITableViewLayout layout_;
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> visibleCells_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reusePool_;
    std::map<std::size_t, std::shared_ptr<UIView>> headerViews_;
    std::vector<std::shared_ptr<UIView>> headerPool_;
    std::vector<std::shared_ptr<Dying>> dying_;
    bool laying_ = false;
    unsigned layoutGeneration_ = 0;  // counts changes of layout_
    mutable std::vector<std::size_t> accessibilityChildStarts_;
    mutable unsigned accessibilityChildStartsGeneration_ = ~0u;
    // The elements last asked for, by child index, newest last.
    mutable std::vector<std::pair<std::size_t, std::shared_ptr<UIView>>> accessibilityElements_;

    std::optional<NSIndexPath> selectedRow_;
    std::optional<NSIndexPath> keyboardRow_;
    std::optional<NSIndexPath> confirmationRow_;
    bool editing_ = false;
    bool focusingByPress_ = false;

    // The press in progress.
    struct Press {
        CGPoint start{};
        std::optional<NSIndexPath> row;
        bool moved = false;      // past the slop: no longer a tap
        bool swiped = false;     // taken as a swipe
        bool dismissed = false;  // it only hid a confirmation
        bool selectable = false;
    };
    std::optional<Press> press_;
    std::optional<NSIndexPath> pressedRow_;
    std::shared_ptr<NSTimer> highlightTimer_;  // the press's delayed highlight
    // Where rows appearing during an animated update start from (their place before it).
    std::function<std::optional<double>(const NSIndexPath&)> appearingFromY_;
    double swipeAccumulated_ = 0;
    std::weak_ptr<const UITableViewCell> swipeCell_;  // the row the horizontal scroll is over
};
