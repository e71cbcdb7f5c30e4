// The web streams' services to the player runtime.
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "PlatformDependent/CommonWebPlugin/OrlimWebStream.h"
#include "Runtime/Misc/WebStreams.h"

namespace
{
class WebStreams : public IWebStreams
{
public:
    void UpdateAll() override { OrlimWebStream::UpdateAllOrlimWebStreams(); }
    void Release(OrlimWebStream& stream) override { stream.Release(); }
    bool GetMemoryEntries(OrlimWebStream& stream, std::vector<Entry>& entries) override
    {
        entries.clear();
        FileStream* target = stream.GetTarget();
        if (target == nullptr || (target->GetType() != FileStream::kCompressedMemory && target->GetType() != FileStream::kUncompressedMemory))
            return false;
        for (const FileStream::Data& data : target->GetEntries())
            entries.push_back(Entry{data.name, data.outputPath});
        return true;
    }
};

WebStreams s_WebStreams;
// Registered as the program loads: the first frame already updates the streams.
const bool s_WebStreamsRegistered = (SetWebStreams(&s_WebStreams), true);
}
