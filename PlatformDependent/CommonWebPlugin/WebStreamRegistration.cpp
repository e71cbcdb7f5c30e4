// The web streams' services to the player runtime.
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "PlatformDependent/CommonWebPlugin/OrlimWebStream.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/WebStreams.h"

namespace
{
// Holds no data of its own: its methods are handed the stream or bundle to work on, so one
// instance can serve all the streams.
class WebStreams : public IWebStreams
{
public:
    void UpdateAll() override { OrlimWebStream::UpdateAllOrlimWebStreams(); }
    void Release(OrlimWebStream& stream) override { stream.Release(); }
    bool GetMemoryEntries(OrlimWebStream& stream, std::vector<Entry>& entries) override
    {
        // Cleared before the target is tested, so a false return leaves an empty list and not the
        // entries of an earlier call.
        entries.clear();
        FileStream* target = stream.GetTarget();
        // A target of another type gives false even when it has entries; GetEntries alone would
        // list them.
        if (target == nullptr || (target->GetType() != FileStream::kCompressedMemory && target->GetType() != FileStream::kUncompressedMemory))
            return false;
        return GetEntries(stream, entries);
    }
    bool GetBundleMemberNames(const AssetBundle& bundle, std::vector<std::string>& names) override
    {
        names.clear();
        std::vector<Entry> entries;
        // A bundle that did not come from a web stream gives false with names empty. The target's
        // type is not tested here, unlike in GetMemoryEntries.
        if (bundle.m_WebStream == nullptr || !GetEntries(*bundle.m_WebStream, entries))
            return false;
        for (const Entry& entry : entries)
            names.push_back(entry.name);
        return true;
    }
    int ParseHeader(const uint8_t* bytes, size_t length, uint32_t* completeFileSize) override
    {
        OrlimWebStreamHeader header;
        const int result = ParseStreamHeader(header, bytes, bytes + length);
        // The size is optional for the caller, and is set to 0 on any result but a parsed header,
        // so a partial header's value never gets out.
        if (completeFileSize != nullptr)
            *completeFileSize = result == kWebStreamHeaderParsed ? header.completeFileSize : 0;
        return result;
    }
    OrlimWebStream* CreateStream(const char* url, const Hash128& versionHash, uint32_t crc, ThreadPriority priority) override
    {
        OrlimWebStream* stream = ORLIM_NEW(OrlimWebStream, kMemFile)(url, versionHash, crc);
        // Set before the stream is handed out, so the priority is in place before the caller can
        // feed it the first bytes.
        stream->SetThreadPriority(priority);
        // This reference is the caller's, to be given back through Release.
        stream->Retain();
        return stream;
    }
    void Retain(OrlimWebStream& stream) override { stream.Retain(); }
    void Feed(OrlimWebStream& stream, const uint8_t* bytes, uint32_t length, bool final) override { stream.FeedDownloadData(bytes, length, final); }
    bool IsFinished(OrlimWebStream& stream) override { return stream.IsFinished(); }
    void WaitForDecompression(OrlimWebStream& stream) override { stream.WaitForThreadDecompression(); }
    void EndWithTransferError(OrlimWebStream& stream, const std::string& cause) override { stream.EndWithTransferError(cause); }
    void AbortDecompression(OrlimWebStream& stream) override { stream.AbortThreadDecompression(); }
    void SetThreadPriority(OrlimWebStream& stream, ThreadPriority priority) override { stream.SetThreadPriority(priority); }
    std::string GetError(OrlimWebStream& stream) override { return stream.HasError() ? stream.GetErrorText() : std::string(); }
    // The header is read only once it is parsed; until then the answer is 0, which callers can
    // take as not yet known.
    uint32_t GetCompleteFileSize(OrlimWebStream& stream) override { return stream.IsHeaderParsed() ? stream.GetHeader().completeFileSize : 0; }
    float GetProgressUntilLoadable(OrlimWebStream& stream) override
    {
        // Progress is brought up to date on request, so the value returned belongs to this moment
        // and not to the last update.
        stream.UpdateProgress();
        return stream.GetProgressUntilLoadable();
    }
    bool GetEntries(OrlimWebStream& stream, std::vector<Entry>& entries) override
    {
        entries.clear();
        FileStream* target = stream.GetTarget();
        // False means there is no target yet; a target without entries gives true and an empty
        // list.
        if (target == nullptr)
            return false;
        for (const FileStream::Data& data : target->GetEntries())
            entries.push_back(Entry{data.name, data.outputPath});
        return true;
    }
    int GetAssetBundle(OrlimWebStream& stream) override { return stream.GetAssetBundle(); }
    void SetAssetBundle(OrlimWebStream& stream, int instanceID) override { stream.SetAssetBundle(instanceID); }
    bool HasCacheName(OrlimWebStream& stream) override { return !stream.GetURL().empty(); }
};

// Defined above the registration because objects of one source file are initialised in order of
// definition. Its static storage keeps the registered pointer valid.
WebStreams s_WebStreams;
// Registered as the program loads: the first frame already updates the streams.
const bool s_WebStreamsRegistered = (SetWebStreams(&s_WebStreams), true);
}
