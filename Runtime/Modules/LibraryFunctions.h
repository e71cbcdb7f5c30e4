#pragma once

#include <string>

// A library opened when it is first needed rather than at the program's start: a program
// that never needs it never loads it, nor the libraries it needs in turn.

struct LibraryFunction
{
    const char* name;
    void** address;
};

// Opens the library and fills every address; false, with the loader's reason, when the
// library cannot be opened or lacks one of the functions. Not synchronised: callers open
// once (std::call_once) and keep the result.
bool OpenLibraryFunctions(const char* library, const LibraryFunction* functions, int count, std::string& why);
