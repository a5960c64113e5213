#pragma once
// Fonts of the toolkit with real metrics from Pango.

#include "CGGeometry.h"
#include "Font.h"
#include "NSObject.h"

#include <memory>
#include <string>
#include <vector>

class UIFont : public NSObject {
public:
    UIFont() = default;
    explicit UIFont(Font font);

    static std::shared_ptr<UIFont> systemFontOfSize(CGFloat size);
    static std::shared_ptr<UIFont> boldSystemFontOfSize(CGFloat size);
    static std::shared_ptr<UIFont> italicSystemFontOfSize(CGFloat size);
    // A family by name ("Helvetica" is mapped to the system family); fontconfig falls back for
    // families the machine lacks.
    static std::shared_ptr<UIFont> fontWithName(const std::string& name, CGFloat size);
    static CGFloat labelFontSize() { return 17; }
    static CGFloat buttonFontSize() { return 18; }
    static CGFloat smallSystemFontSize() { return 12; }
    static CGFloat systemFontSize() { return 14; }
    // The system fonts the toolkit's views draw with unless told otherwise: labels (17), table
    // rows (bold 20, 17 and 15), the bars' titles and buttons (bold 20 and 12). A host may open them
    // before the first frame needs them (TextEngine::warmUp).
    static std::vector<Font> standardFonts();

    std::shared_ptr<UIFont> fontWithSize(CGFloat size) const;

    const std::string& familyName() const { return font_.family; }
    CGFloat pointSize() const { return font_.pointSize; }
    CGFloat ascender() const { return metrics_.ascender; }
    CGFloat descender() const { return metrics_.descender; }
    CGFloat lineHeight() const { return metrics_.lineHeight; }
    bool isBold() const { return font_.bold; }
    const Font& font() const { return font_; }

    // One line of text in this font (NSString's sizeWithFont:).
    CGSize sizeOfString(const std::string& utf8) const { return font_.sizeOfText(utf8); }

    bool isEqual(const NSObject* other) const override;

private:
    Font font_;
    FontMetrics metrics_{};
};
