#pragma once

// Writes an application's built-in resources file, "Resources/orlim default
// resources" in its contents folder, with each object at the local identifier
// that the engine's built-in table gives its name and class.

#include <cstdint>
#include <string>
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

class Object;

class BuiltinResourcesWriter
{
public:
    explicit BuiltinResourcesWriter(const std::string& contentsFolder);

    static std::string GetFilePath(const std::string& contentsFolder);

    // False when the table has no row of that name for the object's class.
    bool AddResource(Object& object, const std::string& name);
    // An object at a local identifier of the caller's choice.
    void AddObject(Object& object, int64_t fileID);
    bool Write();

private:
    std::string m_FilePath;
    SerializedFileWriter m_Writer;
};
