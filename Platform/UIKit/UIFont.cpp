#include "UIFont.h"

#include "NSClassRegistry.h"

MIRELDA_REGISTER_CLASS(UIFont);

UIFont::UIFont(Font font) : font_(std::move(font)), metrics_(font_.metrics()) {}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(CGFloat size) { return std::make_shared<UIFont>(Font::system(size)); }

std::vector<Font> UIFont::standardFonts()
{
    return {Font::system(labelFontSize()), Font::boldSystem(20), Font::boldSystem(17), Font::boldSystem(15),
            Font::boldSystem(12)};
}

std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(CGFloat size)
{
    return std::make_shared<UIFont>(Font::boldSystem(size));
}

std::shared_ptr<UIFont> UIFont::italicSystemFontOfSize(CGFloat size)
{
    return std::make_shared<UIFont>(Font{"DejaVu Sans", size, false, true});
}

std::shared_ptr<UIFont> UIFont::fontWithName(const std::string& name, CGFloat size)
{
    if (name.empty() || size <= 0) return nullptr;
    Font font = Font::system(size);
    // The phone's face names: "Helvetica", "Helvetica-Bold", "Helvetica-Oblique".
    std::string family = name;
    // "Helvetica-BoldOblique" splits into the family "Helvetica" and the face "BoldOblique", which
    // sets both bold and italic. A name without a dash keeps the traits of the system font.
    auto dash = name.find('-');
    if (dash != std::string::npos) {
        family = name.substr(0, dash);
        std::string face = name.substr(dash + 1);
        font.bold = face.find("Bold") != std::string::npos;
        font.italic = face.find("Oblique") != std::string::npos || face.find("Italic") != std::string::npos;
    }
    // For Helvetica and Arial the family chosen by Font::system stays in place.
    if (family != "Helvetica" && family != "Arial") font.family = family;
    return std::make_shared<UIFont>(font);
}

std::shared_ptr<UIFont> UIFont::fontWithSize(CGFloat size) const
{
    Font f = font_;
    f.pointSize = size;
    return std::make_shared<UIFont>(f);
}

bool UIFont::isEqual(const NSObject* other) const
{
    // The cast gives null for null or another class, so both compare unequal.
    auto f = dynamic_cast<const UIFont*>(other);
    return f && f->font_ == font_;
}
