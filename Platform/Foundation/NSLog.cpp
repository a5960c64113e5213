/*
 * Writes timestamped lines to standard error; the printf-style function renders its arguments into
 * a string and passes it to the plain one, which alone touches the stream.
 */
#include "NSLog.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>
#include <vector>

extern char* program_invocation_short_name;

void NSLog(const std::string& message)
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s.%03lld %s[%d] %s\n", stamp, static_cast<long long>(ms), program_invocation_short_name,
                 static_cast<int>(getpid()), message.c_str());
    std::fflush(stderr);
}

void NSLogFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up an argument list, so it gets a copy and args stays fresh for the second
    // pass.
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // One extra byte holds the terminating null; a negative size, meaning a format error, leaves a
    // single zeroed byte.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) + 1 : 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    NSLog(std::string(buffer.data()));
}
