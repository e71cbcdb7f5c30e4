#pragma once

// Shows the console log to the user: the desktop's opener opens the log file.

#include <string>

void DeveloperConsole_OpenConsoleFile();
// Has the desktop's opener open the file; nothing for an empty path.
void OpenFileForUser(const std::string& path);

// The program that opens files for the user; the path is passed as its one argument.
// Tests point it elsewhere.
extern const char* kDesktopOpenerProgram;
