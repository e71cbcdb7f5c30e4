#pragma once

// Writes live objects built in code into a serialized file of any format
// version, in either byte order, with or without type trees, through the engine's
// own streamed writer and type-tree generation. References between the written
// objects become file-local references; references to objects mapped into other
// files become external references.

#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"
#include "Runtime/Utilities/EngineVersion.h"
#include <cstdint>
#include <string>
#include <vector>

class Object;

struct SerializedFileWriterOptions
{
    int version = 15;
    bool bigEndian = false;
    bool typeTrees = true;
    std::string engineVersion = kEngineVersion;
    int targetPlatform = 2;
    // Sends the arrays that objects keep in a GPU image (a sprite's mesh) to a "resG" file
    // beside a little-endian file.
    bool gpuResourceImage = false;
    // Stores every object as an engine one version ahead would: each type one int field
    // longer at its end. Such files differ from the running layout, so every object is read
    // through the type-tree checked reader. Only with type trees: without them the writer
    // refuses to write (an empty result), since nothing would tell a reader of the field.
    bool fieldAddedAtEnd = false;
};

class SerializedFileWriter
{
public:
    // The path name is the name the persistent manager knows the file by.
    SerializedFileWriter(const std::string& pathName, const SerializedFileWriterOptions& options = SerializedFileWriterOptions());

    // Local identifiers must be unique and non-zero; the file lists them in ascending order.
    void AddObject(Object& object, int64_t localIdentifier);
    int64_t AddObject(Object& object);
    // Sets the stripped flag of an added object's entry (stored from version 15 on).
    void MarkStripped(int64_t localIdentifier);

    // The whole file in memory; empty when the persistent manager cannot name the file or
    // the options are refused.
    // The arrays the objects send to resource images are in GetResourceImage afterwards.
    std::vector<uint8_t> WriteToMemory();
    // Writes the non-empty resource images beside the file ("resG", "res", "resS" appended).
    bool WriteToFile(const std::string& filePath);
    const std::vector<uint8_t>& GetResourceImage(ResourceImageMode mode) const { return m_ResourceImages[mode]; }

private:
    struct Entry
    {
        Object* object;
        int64_t localIdentifier;
        bool stripped;
    };

    std::string m_PathName;
    SerializedFileWriterOptions m_Options;
    std::vector<Entry> m_Objects;
    int64_t m_NextLocalIdentifier;
    std::vector<uint8_t> m_ResourceImages[kResourceImageCount];
};

// Byte access for tests that damage written files on purpose.
uint32_t ReadBigEndianU32(const std::vector<uint8_t>& bytes, size_t offset);
void WriteBigEndianU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
