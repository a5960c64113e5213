#pragma once
// The ATK objects of the views (for AccessibilityBridge only): one per view that has been asked
// about, kept in a table by view, answering every question from the view's description at the
// moment of asking. Each remembers what it last reported, so that a notification becomes the
// AT-SPI events of what really changed.

#include "CGGeometry.h"

#include <atk/atk.h>

#include <functional>
#include <memory>
#include <string>

class UIApplication;
class UIView;

class AccessibilityObjects {
public:
    struct Geometry {
        std::function<CGPoint()> windowOrigin;
        std::function<double()> pixelsPerPoint;
    };
    // Registers the object types (once) and makes the root: the application, whose children are
    // the visible windows.
    static void setUp(UIApplication& application, std::string applicationName, Geometry geometry);
    static void tearDown();
    static AtkObject* root();
    // The view's object (made now if needed; not referenced for the caller), none for no view.
    static AtkObject* objectForView(const std::shared_ptr<UIView>& view);
    // The view's object only if one was made already.
    static AtkObject* existingObject(const UIView* view);
    // Sends the events of what changed in the object's description and children since it last
    // reported (nothing when nothing did).
    static void refresh(AtkObject* object);
    // Forgets objects whose views are gone (they turn defunct; those made for elements out of
    // sight go quietly); onlyQuiet forgets only those, at no cost while there are none.
    static void collectGarbage(bool onlyQuiet = false);
    // Tells the object focused unless it was the last told so (also by refresh); none forgets the
    // last, so that the next is told again.
    static void announceFocus(AtkObject* object);
    // The window object's "activate" or "deactivate" signal (the bridge's window events).
    static void emitWindowSignal(AtkObject* window, const char* signal);
};
