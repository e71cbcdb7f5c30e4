#pragma once

// A home folder of its own for a test: HOME points at a fresh folder, preference
// stores read from it, and both go back afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>
#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/Testing/LogCapture.h"

class TemporaryHome
{
public:
    TemporaryHome()
    {
        char pattern[] = "/tmp/orlim-home-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            m_Path = pattern;
        const char* home = getenv("HOME");
        m_HadHome = home != nullptr;
        m_SavedHome = m_HadHome ? home : "";
        setenv("HOME", m_Path.c_str(), 1);
        AppPreferences::DiscardCachedValues();
    }
    ~TemporaryHome()
    {
        AppPreferences::DiscardCachedValues();
        if (m_HadHome)
            setenv("HOME", m_SavedHome.c_str(), 1);
        else
            unsetenv("HOME");
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path);
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path, m_SavedHome;
    bool m_HadHome;
};

// Every message a capture took, one a line.
inline std::string JoinedMessages(const TestLogCapture& log)
{
    std::string text;
    for (const std::string& message : log.Messages())
        text += message + "\n";
    return text;
}
