/*
 * Keeps one shared screen, built on first use.
 */
#include "UIScreen.h"

UIScreen& UIScreen::mainScreen()
{
    static UIScreen screen;
    return screen;
}

// NaN fails the comparison too and becomes 1.
void UIScreen::setScale(double scale) { scale_ = scale > 0 ? scale : 1; }
