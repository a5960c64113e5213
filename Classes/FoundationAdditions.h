#pragma once
// Small additions to the platform's Foundation that the application shell needs.

#include <string>

// The user's documents folder, where the saved events live (made when missing).
std::string NSUserDocumentDirectory();
