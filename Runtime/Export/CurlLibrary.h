#pragma once

#include <curl/curl.h>
#include <string>

// The calls of libcurl the downloads make, found in the library when the first download
// starts: a player that never downloads never loads it, nor the twenty libraries it needs.
struct CurlLibrary
{
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* curl);
    CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
    const char* (*easy_strerror)(CURLcode code);
    void (*easy_cleanup)(CURL* curl);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
};

// The library, opened and initialised once from any thread; null when it cannot be opened,
// with the message a download shows in why.
const CurlLibrary* GetCurlLibrary(std::string& why);
