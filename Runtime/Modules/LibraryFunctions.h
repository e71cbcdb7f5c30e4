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
    std::once_flag told;
};

// The first call from any thread opens the library, fills the addresses and then calls
// opened (when given); every call returns whether it was opened, and when not sets why to
// "<what> could not be opened: <reason>".
bool OpenLibraryOnce(LibraryOpening& opening, const char* library, const char* what, const LibraryFunction* functions, int count,
                     void (*opened)(), std::string& why);

// The same for a library whose callers take their own failure paths: the console says
// "<what> could not be opened: <reason>" the first time only.
bool OpenLibraryOnceSayingWhy(LibraryOpening& opening, const char* library, const char* what, const LibraryFunction* functions, int count);

// A library of a list of functions, ORLIM_<NAME>_FUNCTIONS(X) naming each once: its struct
// holds one member per function, of the function's own type and name,
//     struct CryptoLibrary { ORLIM_CRYPTO_FUNCTIONS(ORLIM_LIBRARY_MEMBER) };
// and its getter opens it once, saying why on the console the first time it cannot.
#define ORLIM_LIBRARY_MEMBER(name) decltype(&::name) name;
#define ORLIM_LIBRARY_ENTRY(name) { #name, reinterpret_cast<void**>(&library.name) },
#define ORLIM_LIBRARY_GETTER(Type, getter, file, what, list)                                                            \
    const Type* getter()                                                                                               \
    {                                                                                                                  \
        static Type library;                                                                                           \
        static LibraryOpening opening;                                                                                 \
        const LibraryFunction functions[] = { list(ORLIM_LIBRARY_ENTRY) };                                             \
        return OpenLibraryOnceSayingWhy(opening, file, what, functions, int(sizeof(functions) / sizeof(functions[0]))) \
                   ? &library                                                                                          \
                   : nullptr;                                                                                          \
    }
