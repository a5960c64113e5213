#pragma once
// The system log: one line on standard error, with time, process name and pid.

#include <string>

void NSLog(const std::string& message);

// printf-style, as the platform's NSLog("...%@...", ...) becomes NSLogFormat with %s for strings.
void NSLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
