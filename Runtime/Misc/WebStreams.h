#pragma once

// The web streams as the player runtime sees them: the frame loop's update, an asset
// bundle's release of its stream, and the files a stream keeps in memory. The web
// plug-in's code registers its implementation when the program loads. The base class
// answers as a player without web streams would, where no stream ever exists.

#include <string>
#include <vector>

class OrlimWebStream;

class IWebStreams
{
public:
    struct Entry
    {
        std::string name;
        std::string outputPath; // empty until the file is written whole
    };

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
};

// Never null: without a registered implementation, the answers of a player without web streams.
IWebStreams& GetWebStreams();
// Null restores the answers of a player without web streams.
void SetWebStreams(IWebStreams* streams);
