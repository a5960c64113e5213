#pragma once
// What a text field asks and tells its delegate. Every operation is optional: the defaults allow
// everything and do nothing. The field holds its delegate weakly.

#include "NSRange.h"

#include <string>

class UITextField;

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;

    // Before the field takes the focus; false keeps it from editing.
    virtual bool textFieldShouldBeginEditing(UITextField& textField) { return true; }
    virtual void textFieldDidBeginEditing(UITextField& textField) {}
    // Before the field gives up the focus (a click elsewhere, Tab, Return, code); false keeps it.
    virtual bool textFieldShouldEndEditing(UITextField& textField) { return true; }
    virtual void textFieldDidEndEditing(UITextField& textField) {}
    // Before every change the user makes (typing, deleting, pasting, cutting, a committed
    // composition, undo and redo): the range of the text replaced, in UTF-16 units, and what
    // replaces it. False refuses the change. Changes made with setText ask nothing.
    virtual bool shouldChangeCharactersInRange(UITextField& textField, NSRange range, const std::string& replacement)
    {
        return true;
    }
    // The clear button was pressed; false keeps the text.
    virtual bool textFieldShouldClear(UITextField& textField) { return true; }
    // Return was pressed; true ends editing (after the editing-did-end-on-exit actions).
    virtual bool textFieldShouldReturn(UITextField& textField) { return true; }
};
