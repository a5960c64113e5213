/*
 * Defines the shared exception names and the constructor, which moves its name and reason into the
 * exception.
 */
#include "NSException.h"

const std::string NSGenericException = "NSGenericException";
const std::string NSInvalidArgumentException = "NSInvalidArgumentException";
const std::string NSInternalInconsistencyException = "NSInternalInconsistencyException";

NSException::NSException(std::string name, std::string reason) : name_(std::move(name)), reason_(std::move(reason))
{
}
