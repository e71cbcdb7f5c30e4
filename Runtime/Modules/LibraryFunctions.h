#pragma once

#include <mutex>
#include <string>

// A library opened when it is first needed rather than at the program's start: a program
// that never needs it never loads it, nor the libraries it needs in turn.

struct LibraryFunction
{
    const char* name;
    void** address;
};

// Opens the library and fills every address; false, with the loader's reason, when the
// library cannot be opened or lacks one of the functions. Not synchronised.
bool OpenLibraryFunctions(const char* library, const LibraryFunction* functions, int count, std::string& why);

// One library's opening, done once for the life of the process.
struct LibraryOpening
{
    std::once_flag once;
    bool opened = false;
    std::string failure;
};

// The first call from any thread opens the library, fills the addresses and then calls
// opened (when given); every call returns whether it was opened, and when not sets why to
// "<what> could not be opened: <reason>".
bool OpenLibraryOnce(LibraryOpening& opening, const char* library, const char* what, const LibraryFunction* functions, int count,
                     void (*opened)(), std::string& why);
