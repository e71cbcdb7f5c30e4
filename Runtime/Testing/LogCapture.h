#pragma once

// Collects what the engine logs while it lives, and keeps it off the console.

#include <string>
#include <vector>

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
