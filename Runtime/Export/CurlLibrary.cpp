#include "Runtime/Export/CurlLibrary.h"

#include <mutex>
#include "Runtime/Modules/LibraryFunctions.h"

namespace
{
    const char* kCurlLibraryName = "libcurl.so.4";
}

const CurlLibrary* GetCurlLibrary(std::string& why)
{
    static CurlLibrary library;
    static bool opened = false;
    static std::string failure;
    static std::once_flag once;
    std::call_once(once, [] {
        const LibraryFunction functions[] = {
            { "curl_global_init", reinterpret_cast<void**>(&library.global_init) },
            { "curl_easy_init", reinterpret_cast<void**>(&library.easy_init) },
            { "curl_easy_setopt", reinterpret_cast<void**>(&library.easy_setopt) },
            { "curl_easy_perform", reinterpret_cast<void**>(&library.easy_perform) },
            { "curl_easy_getinfo", reinterpret_cast<void**>(&library.easy_getinfo) },
            { "curl_easy_strerror", reinterpret_cast<void**>(&library.easy_strerror) },
            { "curl_easy_cleanup", reinterpret_cast<void**>(&library.easy_cleanup) },
            { "curl_slist_append", reinterpret_cast<void**>(&library.slist_append) },
            { "curl_slist_free_all", reinterpret_cast<void**>(&library.slist_free_all) },
        };
        std::string reason;
        opened = OpenLibraryFunctions(kCurlLibraryName, functions, int(sizeof(functions) / sizeof(functions[0])), reason);
        if (opened)
            library.global_init(CURL_GLOBAL_DEFAULT);
        else
            failure = "The download library could not be opened: " + reason;
    });
    if (!opened)
        why = failure;
    return opened ? &library : nullptr;
}
