#pragma once
// The platform's exception class: a name and a reason. Thrown by value and caught by class
// (catch (const NSException&) also catches every subclass).

#include <exception>
#include <string>

// The platform's names for the common kinds of exception.
extern const std::string NSGenericException;
extern const std::string NSInvalidArgumentException;
extern const std::string NSInternalInconsistencyException;

class NSException : public std::exception {
public:
    NSException(std::string name, std::string reason);
    static NSException exceptionWithName(std::string name, std::string reason)
    {
        return NSException(std::move(name), std::move(reason));
    }

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }
    // What the platform prints for an exception in a log line: its reason.
    virtual std::string description() const { return reason_; }
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string name_;
    std::string reason_;
};
