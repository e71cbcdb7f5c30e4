// Download figures: a 64 MB body from a loopback server through the engine's download
// object, against libcurl's easy interface writing into a buffer, in the same run.
// Target: ratio at least 0.9.
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <string>
#include <vector>
#include "Runtime/Export/WWW.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/HttpTestServer.h"

namespace
{
    typedef std::chrono::steady_clock Clock;
    const size_t kSize = 64 * 1024 * 1024;
    const int kRounds = 3;

    double MegabytesPerSecond(Clock::time_point start, Clock::time_point end)
    {
        return double(kSize) / (1024.0 * 1024.0) / std::chrono::duration<double>(end - start).count();
    }

    size_t AppendToBuffer(char* data, size_t size, size_t count, void* buffer)
    {
        std::vector<char>& bytes = *static_cast<std::vector<char>*>(buffer);
        bytes.insert(bytes.end(), data, data + size * count);
        return size * count;
    }
}

int main()
{
    RuntimeInitialize();
    HttpTestServer server;
    HttpTestServer::Response response;
    response.body.assign(kSize, 'b');
    for (size_t i = 0; i < kSize; i += 4096)
        response.body[i] = char(i >> 12);
    server.Serve("/big.bin", response);
    const std::string url = server.URL("/big.bin");

    double engineBest = 0.0, anchorBest = 0.0;
    for (int round = 0; round < kRounds; ++round)
    {
        Clock::time_point start = Clock::now();
        WWW* download = WWW::Create(url.c_str(), nullptr, -1, WWW::HeaderMap(), false, Hash128(), 0);
        download->BlockUntilDone();
        Clock::time_point end = Clock::now();
        if (download->GetSize() != kSize || !download->GetError().empty())
        {
            printf("engine download failed: %zu bytes, %s\n", download->GetSize(), download->GetError().c_str());
            return 1;
        }
        download->Release();
        engineBest = std::max(engineBest, MegabytesPerSecond(start, end));

        start = Clock::now();
        std::vector<char> bytes;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToBuffer);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        end = Clock::now();
        if (result != CURLE_OK || bytes.size() != kSize)
        {
            printf("anchor download failed\n");
            return 1;
        }
        anchorBest = std::max(anchorBest, MegabytesPerSecond(start, end));
    }
    printf("WWW download of 64 MB from 127.0.0.1: %.0f MB/s (best of %d)\n", engineBest, kRounds);
    printf("anchor, libcurl easy interface into a buffer: %.0f MB/s\n", anchorBest);
    printf("ratio WWW / libcurl: %.2f (target >= 0.90)\n", engineBest / anchorBest);
    server.Stop();
    return 0;
}
