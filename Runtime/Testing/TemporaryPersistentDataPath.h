#pragma once

// A persistent data path in a folder of the test's own while the object lives: the
// path sources answer a fresh temporary folder as the base and a fixed identifier, and
// the folder goes with the object, the sources it found given back. One at a time.

#include <cstdlib>
#include <filesystem>
#include <string>
#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"

class TemporaryPersistentDataPath
{
public:
    TemporaryPersistentDataPath()
    {
        char pattern[] = "/tmp/orlim-persistent-XXXXXX";
        Base() = mkdtemp(pattern) != nullptr ? pattern : "";
        m_Sources.dataFolder = &Empty;
        m_Sources.persistentDataBase = &BaseFolder;
        m_Sources.temporaryCacheBase = &BaseFolder;
        m_Sources.gameIdentity = &NoIdentity;
        m_Sources.applicationBundleIdentifier = &Identifier;
        m_Previous = SetApplicationPathSources(&m_Sources);
    }
    ~TemporaryPersistentDataPath()
    {
        SetApplicationPathSources(m_Previous);
        std::error_code error;
        std::filesystem::remove_all(Base(), error);
    }
    bool IsReady() const { return !Base().empty(); }

private:
    TemporaryPersistentDataPath(const TemporaryPersistentDataPath&) = delete;
    TemporaryPersistentDataPath& operator=(const TemporaryPersistentDataPath&) = delete;

    static std::string& Base()
    {
        static std::string base;
        return base;
    }
    static std::string BaseFolder() { return Base(); }
    static std::string Empty() { return std::string(); }
    static bool NoIdentity(std::string&, std::string&, std::string&) { return false; }
    static std::string Identifier() { return "org.orlim.tests"; }

    ApplicationPathSources m_Sources{};
    // The player's own sources, given back when the folder goes.
    const ApplicationPathSources* m_Previous = nullptr;
};
