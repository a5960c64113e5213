/*
 * Keeps a touch's position in window coordinates, converts it to a view's own on request, and
 * picks out an event's touches for one view.
 */
#include "UITouch.h"

#include "UIEvent.h"
#include "UIView.h"

CGPoint UITouch::locationInView(const UIView* view) const
{
    return view ? view->convertPointFromView(location_, nullptr) : location_;
}

CGPoint UITouch::previousLocationInView(const UIView* view) const
{
    return view ? view->convertPointFromView(previousLocation_, nullptr) : previousLocation_;
}

void UITouch::update(UITouchPhase phase, CGPoint windowLocation, double timestamp)
{
    // A fresh press has no earlier point, so both positions start equal and its first delta is
    // zero.
    previousLocation_ = phase == UITouchPhaseBegan ? windowLocation : location_;
    location_ = windowLocation;
    phase_ = phase;
    timestamp_ = timestamp;
}

std::set<std::shared_ptr<UITouch>> UIEvent::touchesForView(const UIView* view) const
{
    std::set<std::shared_ptr<UITouch>> result;
    for (const auto& t : touches_)
        if (t->view().get() == view) result.insert(t);
    return result;
}
