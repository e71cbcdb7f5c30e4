// Download figures: a 64 MB body of zero bytes and a 64 MB body of text (no zero byte
// anywhere, as JSON, images and foreign archives are) from a loopback server through the
// engine's download object, against libcurl's easy interface writing the text body into
// a buffer, alternating in the same run. Target: the text body within 1.2 of libcurl's time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <string>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Export/WWW.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/HttpTestServer.h"

namespace
{
    typedef std::chrono::steady_clock Clock;
    // Both bodies are exactly this long, and the checks compare this many bytes, so a body of
    // another length would fail them or be read past its end.
    const size_t kSize = 64 * 1024 * 1024;
    const int kRounds = 5;

    double Seconds(Clock::time_point start)
    {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    // libcurl calls this for each piece received, with the pointer set as CURLOPT_WRITEDATA.
    // Returning anything but the number of bytes offered would make libcurl abort the transfer.
    // The vector is not reserved beforehand, so its growth counts in libcurl's time.
    size_t AppendToBuffer(char* data, size_t size, size_t count, void* buffer)
    {
        std::vector<char>& bytes = *static_cast<std::vector<char>*>(buffer);
        bytes.insert(bytes.end(), data, data + size * count);
        return size * count;
    }

    // Seconds of one engine download, or a negative value when it failed or fetched
    // other bytes than the body.
    double EngineDownload(const std::string& url, const std::string& body)
    {
        // The clock covers creating the download and waiting for it; comparing the bytes comes
        // after the time is taken.
        const Clock::time_point start = Clock::now();
        WWW* download = WWW::Create(url.c_str(), nullptr, -1, WWW::HeaderMap(), false, Hash128(), 0);
        download->BlockUntilDone();
        const double seconds = Seconds(start);
        // The size is tested first and the pointer before the memcmp, so a short or empty result
        // is never read.
        const bool ok = download->GetSize() == kSize && download->GetError().empty() && download->GetData() != nullptr
                        && memcmp(download->GetData(), body.data(), kSize) == 0;
        RequireWork(ok, "engine download of %s failed or differs from the body: %zu bytes, %s", url.c_str(), download->GetSize(),
                    download->GetError().c_str());
        // Released only after the check, whose message still reads the size and the error text.
        download->Release();
        return ok ? seconds : -1.0;
    }

    double LibcurlDownload(const std::string& url, const std::string& body)
    {
        const Clock::time_point start = Clock::now();
        std::vector<char> bytes;
        // A new handle each round, cleaned up within the timed span, so no round gains from a
        // connection left open by the one before.
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToBuffer);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        const double seconds = Seconds(start);
        if (!RequireWork(result == CURLE_OK && bytes.size() == kSize && memcmp(bytes.data(), body.data(), kSize) == 0,
                         "libcurl download failed or differs from the body: %zu bytes", bytes.size()))
            return -1.0;
        return seconds;
    }

    // kSize is 64 of these megabytes, so 0.5 seconds gives 128 MB/s. The time must be above zero.
    double MegabytesPerSecond(double seconds)
    {
        return double(kSize) / (1024.0 * 1024.0) / seconds;
    }
}

int main()
{
    RuntimeInitialize();
    HttpTestServer server;
    HttpTestServer::Response zeros;
    zeros.body.assign(kSize, '\0');
    server.Serve("/zeros.bin", zeros);
    HttpTestServer::Response text;
    text.body.reserve(kSize);
    for (int line = 0; text.body.size() < kSize; ++line)
        text.body += "{\"line\": " + std::to_string(line) + ", \"text\": \"the hero walks on\"}\n";
    // The last line appended usually runs past kSize; cutting it brings the body to the exact
    // length the checks demand.
    text.body.resize(kSize);
    server.Serve("/lines.json", text);
    // Kept to compare what each side fetched with.
    const std::string zeroBody(zeros.body.begin(), zeros.body.end()), textBody(text.body.begin(), text.body.end());
    // Emptied once they are served and copied; from here on the comparisons use the two strings
    // above.
    zeros.body.clear();
    text.body.clear();

    // Starting values far above any real time, so the first round replaces them.
    double zerosBest = 1e9, textBest = 1e9, anchorBest = 1e9;
    for (int round = 0; round < kRounds; ++round)
    {
        const double zerosTime = EngineDownload(server.URL("/zeros.bin"), zeroBody);
        const double textTime = EngineDownload(server.URL("/lines.json"), textBody);
        const double anchorTime = LibcurlDownload(server.URL("/lines.json"), textBody);
        // Stops before a -1 can reach the minimums below, where it would win as the best time.
        if (zerosTime < 0 || textTime < 0 || anchorTime < 0)
            return BenchmarkExitStatus();
        printf("round %d: WWW zeros %.3f s, WWW text %.3f s, libcurl text %.3f s\n", round + 1, zerosTime, textTime, anchorTime);
        zerosBest = std::min(zerosBest, zerosTime);
        textBest = std::min(textBest, textTime);
        anchorBest = std::min(anchorBest, anchorTime);
    }
    printf("WWW download of 64 MB of zero bytes from 127.0.0.1: %.0f MB/s (best of %d)\n", MegabytesPerSecond(zerosBest), kRounds);
    printf("WWW download of 64 MB of text: %.0f MB/s\n", MegabytesPerSecond(textBest));
    printf("anchor, libcurl easy interface into a buffer, the text: %.0f MB/s\n", MegabytesPerSecond(anchorBest));
    // The best times may come from different rounds. Above 1 the engine is slower: 0.30 s against
    // 0.25 s gives 1.20, just on the target.
    printf("ratio time WWW text / libcurl: %.2f (target <= 1.20)\n", textBest / anchorBest);
    printf("ratio time WWW zeros / libcurl: %.2f\n", zerosBest / anchorBest);
    // Same engine path, different content: near 1 means that the bytes themselves hardly affect
    // the time.
    printf("ratio time WWW text / WWW zeros: %.2f\n", textBest / zerosBest);
    server.Stop();
    return BenchmarkExitStatus();
}
