#pragma once

// Brings the object model up once per test program, the way engine start-up does,
// and records what only a fresh process can show (the first instance IDs).

#include <string>
#include <vector>
#include <gtest/gtest.h>

struct ObjectModelStartupRecord
{
    std::vector<int> firstInstanceIDs;      // IDs of the first three objects made
    int firstIDAfterDoneLoadingManagers = 0;
    size_t initialIDMapBucketCount = 0;
};

const ObjectModelStartupRecord& GetObjectModelStartupRecord();

// Collects what the engine logs while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::string& Text();
    bool Contains(const std::string& text) { return Text().find(text) != std::string::npos; }
    int Count(const std::string& text);

private:
    std::string m_Text;
    bool m_Open;
};
