#include "Runtime/Export/CurlLibrary.h"

#include "Runtime/Modules/LibraryFunctions.h"

namespace
{
    const char* kCurlLibraryName = "libcurl.so.4";
    CurlLibrary gCurl;

    void InitializeCurl() { gCurl.global_init(CURL_GLOBAL_DEFAULT); }
}

const CurlLibrary* GetCurlLibrary(std::string& why)
{
    static LibraryOpening opening;
    const LibraryFunction functions[] = {
        { "curl_global_init", reinterpret_cast<void**>(&gCurl.global_init) },
        { "curl_easy_init", reinterpret_cast<void**>(&gCurl.easy_init) },
        { "curl_easy_setopt", reinterpret_cast<void**>(&gCurl.easy_setopt) },
        { "curl_easy_perform", reinterpret_cast<void**>(&gCurl.easy_perform) },
        { "curl_easy_getinfo", reinterpret_cast<void**>(&gCurl.easy_getinfo) },
        { "curl_easy_strerror", reinterpret_cast<void**>(&gCurl.easy_strerror) },
        { "curl_easy_cleanup", reinterpret_cast<void**>(&gCurl.easy_cleanup) },
        { "curl_slist_append", reinterpret_cast<void**>(&gCurl.slist_append) },
        { "curl_slist_free_all", reinterpret_cast<void**>(&gCurl.slist_free_all) },
    };
    const bool opened =
        OpenLibraryOnce(opening, kCurlLibraryName, "The download library", functions, int(sizeof(functions) / sizeof(functions[0])), &InitializeCurl, why);
    return opened ? &gCurl : nullptr;
}
