#pragma once
// One row of a table: a content view holding a text label (and, by style, a detail label and an
// image), an accessory at the right, the selection background, and the editing controls the
// table shows (the red delete control at the left, the Delete confirmation at the right, the
// reorder grip). Subclasses lay out their own views by overriding layoutSubviews and calling this
// class's first: its label frames come from the fonts' real metrics.

#include "UIImageView.h"
#include "UILabel.h"
#include "UIView.h"

#include <memory>
#include <optional>
#include <string>

class UITableView;

enum UITableViewCellStyle {
    UITableViewCellStyleDefault = 0,   // a text label
    UITableViewCellStyleValue1 = 1,    // text at the left, detail right-aligned at the right
    UITableViewCellStyleValue2 = 2,    // a small blue text right-aligned in a column, the detail after it
    UITableViewCellStyleSubtitle = 3,  // text with the detail below it
};

enum UITableViewCellAccessoryType {
    UITableViewCellAccessoryNone = 0,
    UITableViewCellAccessoryDisclosureIndicator = 1,
    UITableViewCellAccessoryDetailDisclosureButton = 2,
    UITableViewCellAccessoryCheckmark = 3,
};

enum UITableViewCellSelectionStyle {
    UITableViewCellSelectionStyleNone = 0,
    UITableViewCellSelectionStyleBlue = 1,
    UITableViewCellSelectionStyleGray = 2,
};

enum UITableViewCellEditingStyle {
    UITableViewCellEditingStyleNone = 0,
    UITableViewCellEditingStyleDelete = 1,
    UITableViewCellEditingStyleInsert = 2,
};

enum UITableViewCellStateMask : unsigned {
    UITableViewCellStateDefaultMask = 0,
    UITableViewCellStateShowingEditControlMask = 1 << 0,
    UITableViewCellStateShowingDeleteConfirmationMask = 1 << 1,
};

class UITableViewCell : public UIView {
public:
    UITableViewCell();
    ~UITableViewCell() override;

    // A cell of the style (320 x 44 points until the table sizes it). A subclass makes itself with
    // initWithStyle<Subclass>(...), or std::make_shared and then setupWithStyle.
    template <typename T = UITableViewCell>
    static std::shared_ptr<T> initWithStyle(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    {
        auto cell = std::make_shared<T>();
        cell->setupWithStyle(style, std::move(reuseIdentifier));
        return cell;
    }
    // What initWithStyle does to a fresh instance: builds the style's labels and takes the identifier.
    void setupWithStyle(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);
    void setupWithFrame(CGRect frame) override;

    UITableViewCellStyle style() const { return style_; }
    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }

    // The views of the row. The labels and the image view live in the content view; the detail
    // label is none in the default style.
    std::shared_ptr<UIView> contentView() const { return contentView_; }
    std::shared_ptr<UILabel> textLabel() const { return textLabel_; }
    std::shared_ptr<UILabel> detailTextLabel() const { return detailTextLabel_; }
    std::shared_ptr<UIImageView> imageView() const { return imageView_; }
    std::shared_ptr<UIView> selectedBackgroundView() const { return selectedBackgroundView_; }

    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style);

    // Selection shows the selection background and the labels' highlighted colours; a highlighted
    // cell looks selected while a press lasts. Unselecting animated fades the background out.
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    void setHighlighted(bool highlighted) override { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);
    // A highlight where the keys do not act (its table lost the focus): a pale band behind the
    // content in its usual colours instead of the selection's, as desktop lists show it.
    bool isHighlightSubdued() const { return highlightSubdued_; }
    void setHighlightSubdued(bool subdued);

    // Editing: the content slides right to make room for the delete control (when the editing
    // style is delete), the accessory gives way to the reorder grip (when it shows).
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);
    UITableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    void setEditingStyle(UITableViewCellEditingStyle style);
    bool showsReorderControl() const { return showsReorderControl_; }
    void setShowsReorderControl(bool shows);
    // The Delete button at the right: the table shows it (a tap on the delete control, a swipe,
    // the Delete key) and hides it; the content narrows and the cell is laid out again.
    bool showingDeleteConfirmation() const { return showingDeleteConfirmation_; }
    void setShowingDeleteConfirmation(bool showing, bool animated);
    // Hooks around a change of the editing state (UITableViewCellStateMask bits).
    virtual void willTransitionToState(unsigned state) {}
    virtual void didTransitionToState(unsigned state) {}

    // Called by the table before it hands the cell out again: selection, highlight and editing
    // controls go back to rest. Subclasses call it.
    virtual void prepareForReuse();

    // To assistive tools a list item named by its labels' texts (top to bottom), selectable; its
    // "activate" selects the row as a tap would, "show details" taps a detail disclosure button.
    UIAccessibilityDescription accessibilityDescription() const override;
    bool accessibilityPerformAction(const std::string& action) override;

    // The table the cell is in, if any.
    std::shared_ptr<UITableView> tableView() const { return tableView_.lock(); }

    // A mostly horizontal scroll over the row (a touchpad's two fingers) goes to the table as a swipe.
    void scrollWheel(const UIEvent& event) override;
    void layoutSubviews() override;
    void drawRect(Painter& painter, CGRect rect) override;

    // For the table: the line under the row (none: no line), and the rounded group it belongs
    // to in a grouped table.
    void setSeparatorColor(std::shared_ptr<UIColor> color);
    enum class GroupPosition { None, Single, Top, Middle, Bottom };
    void setGroupPosition(GroupPosition position);
    GroupPosition groupPosition() const { return groupPosition_; }
    // Views of the editing controls, for the table's hit tests and for tests.
    std::shared_ptr<UIView> editingControl() const;
    std::shared_ptr<UIView> deleteConfirmationButton() const;
    std::shared_ptr<UIView> reorderControl() const;
    std::shared_ptr<UIView> accessoryView() const;

    // What the cell's controls report (to the table, when the cell is in one).
    void editingControlTapped();
    void deleteConfirmationTapped();
    void accessoryTapped();

private:
    friend class UITableView;
    unsigned currentState() const;
    void applyHighlight();
    void layoutLabels(CGSize content);
    void relayout(bool animated);

    UITableViewCellStyle style_ = UITableViewCellStyleDefault;
    std::optional<std::string> reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UILabel> detailTextLabel_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIView> selectedBackgroundView_;
    std::shared_ptr<UIView> accessoryView_;
    std::shared_ptr<UIView> editingControl_;
    std::shared_ptr<UIView> reorderControl_;
    std::shared_ptr<UIView> deleteButton_;
    std::shared_ptr<UIColor> separatorColor_;
    std::weak_ptr<UITableView> tableView_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryNone;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyleBlue;
    UITableViewCellEditingStyle editingStyle_ = UITableViewCellEditingStyleDelete;
    GroupPosition groupPosition_ = GroupPosition::None;
    bool selected_ = false;
    bool highlightSubdued_ = false;
    bool editing_ = false;
    bool showsReorderControl_ = false;
    bool showingDeleteConfirmation_ = false;
    bool built_ = false;
};
