#pragma once

// The web streams as the player runtime sees them: the frame loop's update, the
// streams that bundles and downloads make, feed and read, and the files a stream
// writes. The web plug-in's code registers its implementation when the program
// loads. The base class answers as a player without web streams would, where no
// stream ever exists.

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Hash128.h"

class AssetBundle;
class CachedOrlimWebStream;
class OrlimWebStream;

class IWebStreams
{
public:
    struct Entry
    {
        std::string name;
        std::string outputPath; // empty until the file is written whole
    };
    enum { kHeaderParsed = 0, kHeaderNeedsMoreBytes = 1, kHeaderInvalid = 2 };
    // A stream's whole header lies in its first 128 KiB buffer: bytes past that never make one.
    static constexpr size_t kLongestHeader = 0x20000;

    virtual ~IWebStreams() {}
    virtual void UpdateAll() {}
    virtual void Release(OrlimWebStream& stream) { (void)stream; }
    // The files of a stream whose target keeps them in memory (LZMA or stored); false for any other.
    virtual bool GetMemoryEntries(OrlimWebStream& stream, std::vector<Entry>& entries)
    {
        (void)stream;
        entries.clear();
        return false;
    }
    // The member names of a bundle's web stream or cache entry, in directory order;
    // false when it has neither.
    virtual bool GetBundleMemberNames(const AssetBundle& bundle, std::vector<std::string>& names)
    {
        (void)bundle;
        names.clear();
        return false;
    }

    // A bundle's streams taken out of it, released after its files are closed.
    struct Detached
    {
        OrlimWebStream* stream = nullptr;
        CachedOrlimWebStream* cached = nullptr;
    };
    static Detached TakeStreams(AssetBundle& bundle);
    void ReleaseDetached(const Detached& detached);

    // Header test of the first bytes: kHeaderParsed (with the whole stream's size),
    // kHeaderNeedsMoreBytes or kHeaderInvalid.
    virtual int ParseHeader(const uint8_t* bytes, size_t length, uint32_t* completeFileSize)
    {
        (void)bytes;
        (void)length;
        if (completeFileSize != nullptr)
            *completeFileSize = 0;
        return kHeaderInvalid;
    }
    // A new stream with one reference, for the caller; null without web streams. With a
    // URL its files go into the bundle disk cache.
    virtual OrlimWebStream* CreateStream(const char* url, const Hash128& versionHash, uint32_t crc, ThreadPriority priority)
    {
        (void)url;
        (void)versionHash;
        (void)crc;
        (void)priority;
        return nullptr;
    }
    virtual void Retain(OrlimWebStream& stream) { (void)stream; }
    virtual void Feed(OrlimWebStream& stream, const uint8_t* bytes, uint32_t length, bool final)
    {
        (void)stream;
        (void)bytes;
        (void)length;
        (void)final;
    }
    virtual bool IsFinished(OrlimWebStream& stream) { (void)stream; return true; }
    virtual void WaitForDecompression(OrlimWebStream& stream) { (void)stream; }
    // The transfer feeding the stream failed: no more bytes come, and the stream ends
    // with the transfer's cause as its error.
    virtual void EndWithTransferError(OrlimWebStream& stream, const std::string& cause) { (void)stream; (void)cause; }
    virtual void AbortDecompression(OrlimWebStream& stream) { (void)stream; }
    virtual void SetThreadPriority(OrlimWebStream& stream, ThreadPriority priority) { (void)stream; (void)priority; }
    // Empty while the stream has no error.
    virtual std::string GetError(OrlimWebStream& stream) { (void)stream; return std::string(); }
    // The whole stream's size once its header is parsed, else 0.
    virtual uint32_t GetCompleteFileSize(OrlimWebStream& stream) { (void)stream; return 0; }
    virtual float GetProgressUntilLoadable(OrlimWebStream& stream) { (void)stream; return 1.0f; }
    // False when the stream has no file stream yet; the entries of any file stream.
    virtual bool GetEntries(OrlimWebStream& stream, std::vector<Entry>& entries)
    {
        (void)stream;
        entries.clear();
        return false;
    }
    // The bundle made from the stream (0 for none).
    virtual int GetAssetBundle(OrlimWebStream& stream) { (void)stream; return 0; }
    virtual void SetAssetBundle(OrlimWebStream& stream, int instanceID) { (void)stream; (void)instanceID; }
    // The stream writes into the bundle disk cache.
    virtual bool HasCacheName(OrlimWebStream& stream) { (void)stream; return false; }
};

// Never null: without a registered implementation, the answers of a player without web streams.
IWebStreams& GetWebStreams();
// Null restores the answers of a player without web streams.
void SetWebStreams(IWebStreams* streams);
