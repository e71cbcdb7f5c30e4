/*
 * Collects objects and writes them as the built-in resources file of a contents folder.
 * AddResource finds the identifier in the built-in table and AddObject takes one as given; Write
 * comes after them.
 */
#include "Tools/DataFolderWriter/BuiltinResourcesWriter.h"

#include <filesystem>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Utilities/PathNameUtility.h"

BuiltinResourcesWriter::BuiltinResourcesWriter(const std::string& contentsFolder)
    : m_FilePath(GetFilePath(contentsFolder))
    , m_Writer(BuiltinResourceManager::kResourcePath)
{
}

std::string BuiltinResourcesWriter::GetFilePath(const std::string& contentsFolder)
{
    return AppendPathName(contentsFolder, "Resources/orlim default resources");
}

bool BuiltinResourcesWriter::AddResource(Object& object, const std::string& name)
{
    for (const BuiltinResourceRow& row : GetBuiltinResourceTable())
    {
        // The class has to match too, because one name can have several rows: "Arial.ttf" serves a
        // font, a texture and a material.
        if (name == row.name && Object::StringToClassID(row.className) == object.GetClassID())
        {
            m_Writer.AddObject(object, row.fileID);
            return true;
        }
    }
    return false;
}

void BuiltinResourcesWriter::AddObject(Object& object, int64_t fileID)
{
    m_Writer.AddObject(object, fileID);
}

bool BuiltinResourcesWriter::Write()
{
    std::error_code error;
    // An existing folder is no error, and with the error code the call reports failure without
    // throwing.
    std::filesystem::create_directories(DeleteLastPathNameComponent(m_FilePath), error);
    return m_Writer.WriteToFile(m_FilePath);
}
