/*
 * Takes the first documents folder the platform lists, or an empty path when it lists none.
 */
#include "FoundationAdditions.h"

#include "NSPathUtilities.h"

std::string NSUserDocumentDirectory()
{
    auto paths = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    return paths.empty() ? std::string() : paths.front();
}
