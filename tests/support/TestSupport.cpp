/*
 * Ties a scratch folder and an environment override to object lifetimes, so destructors undo both
 * even when a test throws, and moves whole files to and from strings as raw bytes.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mirelda::test {

TemporaryDirectory::TemporaryDirectory()
{
    // mkdtemp replaces the six X characters in place, so it needs this writable string, which then
    // holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "mirelda-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name))
{
    // Copied before setenv, which may invalidate the pointer getenv returned; an empty previous_
    // means the variable was unset.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    if (value) setenv(name_.c_str(), value->c_str(), 1);
    else unsetenv(name_.c_str());
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (previous_) setenv(name_.c_str(), previous_->c_str(), 1);
    else unsetenv(name_.c_str());
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

bool fileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

}  // namespace mirelda::test
