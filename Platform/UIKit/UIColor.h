#pragma once
// Colours of the toolkit: shared, immutable objects wrapping a painter Color.

#include "Color.h"
#include "NSObject.h"

#include <memory>

class UIColor : public NSObject {
public:
    UIColor() = default;
    explicit UIColor(Color color) : color_(color) {}

    static std::shared_ptr<UIColor> colorWithRed(double red, double green, double blue, double alpha);
    static std::shared_ptr<UIColor> colorWithWhite(double white, double alpha);
    static std::shared_ptr<UIColor> colorWithColor(Color color);

    static std::shared_ptr<UIColor> blackColor();
    static std::shared_ptr<UIColor> darkGrayColor();   // white 1/3
    static std::shared_ptr<UIColor> lightGrayColor();  // white 2/3
    static std::shared_ptr<UIColor> whiteColor();
    static std::shared_ptr<UIColor> grayColor();       // white 1/2
    static std::shared_ptr<UIColor> redColor();
    static std::shared_ptr<UIColor> greenColor();
    static std::shared_ptr<UIColor> blueColor();
    static std::shared_ptr<UIColor> clearColor();
    // The grouped table's background (the pinstriped blue-grey, drawn flat here).
    static std::shared_ptr<UIColor> groupTableViewBackgroundColor();

    // The look's own tints: the default navigation bar, the blue of selected rows and highlighted
    // buttons, the title of a rounded-rect button, the separator of plain tables.
    static std::shared_ptr<UIColor> navigationBarTintColor();
    static std::shared_ptr<UIColor> selectionBlueColor();
    static std::shared_ptr<UIColor> buttonTitleColor();
    static std::shared_ptr<UIColor> separatorColor();

    std::shared_ptr<UIColor> colorWithAlphaComponent(double alpha) const;

    const Color& color() const { return color_; }
    double red() const { return color_.r; }
    double green() const { return color_.g; }
    double blue() const { return color_.b; }
    double alpha() const { return color_.a; }

    bool isEqual(const NSObject* other) const override;
    std::string description() const override;

private:
    Color color_{};
};

// The painter colour of an optional UIColor: clear for none.
inline Color UIColorToColor(const std::shared_ptr<UIColor>& color) { return color ? color->color() : Color::clear(); }
