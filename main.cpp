// Mirelda's entry: hands control to the platform, which loads the main interface file (making
// the application delegate, the window and the navigation stack) and runs until termination.

#include "UIApplicationMain.h"

#include <optional>

int main(int argc, char** argv)
{
    return UIApplicationMain(argc, argv, std::nullopt, std::nullopt);
}
