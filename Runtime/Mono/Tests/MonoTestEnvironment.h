#pragma once

// The managed runtime starts once per process: one environment brings it up over
// a generated data folder and records what start-up printed and logged.

#include <string>
#include <vector>
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Testing/ExpectedLog.h"

struct MonoLogRecord
{
    std::string text;
    int mode;
    int instanceID;
    int identifier;
};

struct MonoStartupRecord
{
    std::string dataFolder;
    std::vector<std::string> consoleLines;
    std::vector<MonoLogRecord> logEntries;
    bool initialized = false;
};

const MonoStartupRecord& GetMonoStartupRecord();
MonoManager& TestMonoManager();
MonoClass* TestScriptClass(const char* name, const char* nameSpace = "");

// Records what is logged and printed while it lives.
class MonoLogCapture
{
public:
    MonoLogCapture();
    ~MonoLogCapture();
    const std::vector<MonoLogRecord>& Entries() const { return m_Entries; }
    int Count(const std::string& text) const;
    const MonoLogRecord* Find(const std::string& text) const;
    std::vector<std::string> consoleLines;

private:
    std::vector<MonoLogRecord> m_Entries;
};
