#pragma once
// Buttons: a title and an image per control state; the rounded-rect look of the phone
// (white, a thin blue-grey border, a bold blue title, blue when pressed) or a custom one.
// An enabled, visible button is a Tab stop, as on the desktop: it shows a blue ring while it has
// the keyboard focus, and Space or Return presses it (the actions of a tap, TouchUpInside).

#include "UIControl.h"
#include "UIGeometry.h"
#include "UIImageView.h"
#include "UILabel.h"

#include <map>
#include <string>

enum UIButtonType {
    UIButtonTypeCustom,
    UIButtonTypeRoundedRect,
    UIButtonTypeDetailDisclosure,
    UIButtonTypeInfoLight,
    UIButtonTypeInfoDark,
    UIButtonTypeContactAdd,
};

class UIButton : public UIControl {
public:
    UIButton();
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
    static std::shared_ptr<UIButton> initWithFrame(CGRect frame);  // a custom button

    UIButtonType buttonType() const { return type_; }
    // For interface files, which make the button first and then name its type: the look and
    // the default title colours of that type.
    void setButtonType(UIButtonType type);

    // Each state falls back to the normal state's value when it has none of its own.
    void setTitle(const std::string& title, unsigned state);
    std::string titleForState(unsigned state) const;
    void setTitleColor(std::shared_ptr<UIColor> color, unsigned state);
    std::shared_ptr<UIColor> titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> backgroundImageForState(unsigned state) const;
    std::string currentTitle() const { return titleForState(state()); }
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }

    std::shared_ptr<UILabel> titleLabel() const { return titleLabel_; }
    std::shared_ptr<UIImageView> imageView() const { return imageView_; }

    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool value) { adjustsImageWhenHighlighted_ = value; }
    UIEdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(UIEdgeInsets insets);
    // Applied to the title's frame once image and title are placed: (0, 8, 0, -8) moves the title
    // 8 points away from the image without narrowing it.
    UIEdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
    void setTitleEdgeInsets(UIEdgeInsets insets);

    bool canBecomeFirstResponder() const override;
    void keyDown(const UIKey& key) override;

    void setHighlighted(bool highlighted) override;
    void setSelected(bool selected) override;
    void setEnabled(bool enabled) override;
    void layoutSubviews() override;
    void drawRect(Painter& painter, CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    UIAccessibilityDescription accessibilityDescription() const override;
    // Its title is its name: the title label is not published apart.
    std::vector<std::shared_ptr<UIView>> accessibilityChildren() const override { return {}; }

private:
    void stateDidChange();
    void attachSubviews();
    void drawGlyph(Painter& painter);
    template <typename T>
    static T lookup(const std::map<unsigned, T>& values, unsigned state);
    // Stores value for state, or forgets it when none is given, then redraws.
    template <typename T>
    void setForState(std::map<unsigned, std::shared_ptr<T>>& values, std::shared_ptr<T> value, unsigned state);

    UIButtonType type_ = UIButtonTypeCustom;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, std::shared_ptr<UIColor>> titleColors_;
    std::map<unsigned, std::shared_ptr<UIImage>> images_;
    std::map<unsigned, std::shared_ptr<UIImage>> backgroundImages_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIImageView> imageView_;
    bool adjustsImageWhenHighlighted_ = true;
    UIEdgeInsets contentEdgeInsets_{};
    UIEdgeInsets titleEdgeInsets_{};
};
