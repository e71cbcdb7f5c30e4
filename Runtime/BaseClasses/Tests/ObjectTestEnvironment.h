#pragma once

// Brings the object model up once per test program, the way engine start-up does,
// and records what only a fresh process can show (the first instance IDs).

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Testing/ExpectedLog.h"

struct ObjectModelStartupRecord
{
    std::vector<int> firstInstanceIDs;      // IDs of the first three objects made
    int firstIDAfterDoneLoadingManagers = 0;
    size_t initialIDMapBucketCount = 0;
    std::vector<std::string> messageHandlerSetupLog; // what building the message tables logged
};

const ObjectModelStartupRecord& GetObjectModelStartupRecord();

// Collects what the engine logs while it lives, and keeps it off the console. Recording a
// line does not declare it.
class LogCapture
{
public:
    struct Entry
    {
        std::string message;
        int mode;
        int instanceID;
    };

    LogCapture();
    ~LogCapture();
    const std::vector<Entry>& Entries() const { return m_Entries; }
    std::string Text() const;
    bool Contains(const std::string& text) const { return Count(text) != 0; }
    // Number of records whose message contains the text.
    int Count(const std::string& text) const;

private:
    std::vector<Entry> m_Entries;
};
