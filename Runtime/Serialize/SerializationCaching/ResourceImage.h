#pragma once

// The bytes of a resource image file beside a serialized file; arrays of the
// file's objects point into them. A streamed image keeps only its path. Readers
// only fetch from an image; reading it from disk and freeing it is the file side's
// (ResourceImage.cpp), done by the serialized file that owns it.

#include <cstddef>
#include <cstdint>
#include <string>

class ResourceImage
{
public:
    ResourceImage(const std::string& path, bool streamed);
    ~ResourceImage();

    // Null for a streamed image and for one that could not be read.
    uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    const std::string& GetPath() const { return m_Path; }
    // The address of [offset, offset + size) inside the image, or null when the
    // range does not lie inside it.
    uint8_t* Fetch(size_t offset, size_t size) const
    {
        if (m_Data == nullptr || offset > m_Size || size > m_Size - offset)
            return nullptr;
        return m_Data + offset;
    }

private:
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    uint8_t* m_Data;
    size_t m_Size;
    std::string m_Path;
};

// In the order of the image extensions "resG", "res", "resS"; the last is streamed.
enum ResourceImageMode
{
    kResourceImageGPU = 0,
    kResourceImageNotStreamed = 1,
    kResourceImageStreamed = 2,
    kResourceImageCount = 3,
};

// The extension appended to a serialized file's path for its image of each mode.
extern const char* const kResourceImageExtensions[kResourceImageCount];

struct ResourceImageGroup
{
    ResourceImage* resourceImages[kResourceImageCount] = { nullptr, nullptr, nullptr };
};

struct StreamingInfo
{
    size_t offset = 0;
    size_t size = 0;
    std::string path;
};
