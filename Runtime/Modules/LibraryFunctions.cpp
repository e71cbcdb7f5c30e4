/*
 * Binds a table of named functions at run time in three layers: a plain opening, one that runs
 * once per LibraryOpening and remembers its result, and one that also reports the failure to the
 * console.
 */
#include "Runtime/Modules/LibraryFunctions.h"

#include <dlfcn.h>
#include "Runtime/Utilities/LogAssert.h"

bool OpenLibraryFunctions(const char* library, const LibraryFunction* functions, int count, std::string& why)
{
    // Kept open for the life of the process: the functions are called from any thread.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr)
    {
        const char* error = dlerror();
        why = error != nullptr ? error : library;
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        *functions[i].address = dlsym(handle, functions[i].name);
        if (*functions[i].address == nullptr)
        {
            why = std::string(library) + " has no " + functions[i].name;
            // Addresses found before the missing one stay written, so callers must go by the
            // result and not by a non-null pointer.
            dlclose(handle);
            return false;
        }
    }
    return true;
}

bool OpenLibraryOnce(LibraryOpening& opening, const char* library, const char* what, const LibraryFunction* functions, int count,
                     void (*opened)(), std::string& why)
{
    // Threads that arrive during the opening block here until it ends, so the result can be read
    // below without a lock. The opened callback runs inside too, so it must not come back with the
    // same opening.
    std::call_once(opening.once, [&] {
        std::string reason;
        opening.opened = OpenLibraryFunctions(library, functions, count, reason);
        if (!opening.opened)
            opening.failure = std::string(what) + " could not be opened: " + reason;
        else if (opened != nullptr)
            opened();
    });
    if (!opening.opened)
        why = opening.failure;
    return opening.opened;
}

bool OpenLibraryOnceSayingWhy(LibraryOpening& opening, const char* library, const char* what, const LibraryFunction* functions, int count)
{
    std::string why;
    if (OpenLibraryOnce(opening, library, what, functions, count, nullptr, why))
        return true;
    std::call_once(opening.told, [&why] { printf_console("%s\n", why.c_str()); });
    return false;
}
