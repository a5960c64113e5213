#pragma once
// The keyboard's shortcuts, shown in a sheet of the app's own over the window (F1 or Ctrl+?):
// the keys of the lists, the editor, every screen and the text fields, each with what it does,
// under a heading per place, scrolled where the window is short. Escape, Return or its Close
// button close it. A screen reader hears the sheet by its title and reads each key and its
// action as the screen shows them.

#include <memory>
#include <string>
#include <vector>

class UIAlertView;
class UIView;
class UIWindow;

class MireldaShortcutsSheet {
public:
    // A line of the table: a heading where keys is empty.
    struct Row {
        std::string keys;
        std::string action;
    };
    // The table, in the user's language.
    static std::vector<Row> rows();
    // The sheet, laid out for a window that wide (points), not shown yet.
    static std::shared_ptr<UIAlertView> sheetForWidth(double windowWidth);
    // Shows it over the window, in place of any sheet there.
    static std::shared_ptr<UIAlertView> showInWindow(const std::shared_ptr<UIWindow>& window);
};
