/*
 * Reads a whole unstreamed image file into one aligned allocation at construction and frees it at
 * destruction.
 */
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/FileVFS.h"

const char* const kResourceImageExtensions[kResourceImageCount] = { "resG", "res", "resS" };

enum { kResourceImageAlignment = 16 };

ResourceImage::ResourceImage(const std::string& path, bool streamed)
    : m_Data(nullptr)
    , m_Size(0)
    , m_Path(path)
{
    if (streamed)
        return;
    uint64_t length = GetFileLength(path.c_str());
    // The PTRDIFF_MAX limit keeps the narrowing to size_t lossless and offsets inside the buffer
    // within pointer arithmetic.
    if (length == 0 || length > uint64_t(PTRDIFF_MAX))
        return;
    // A size the memory cannot hold leaves the image empty; its arrays then
    // report it as not loaded.
    void* data = malloc_internal(size_t(length), kResourceImageAlignment, kMemResource, kAllocReturnNullOnFailure, "", __LINE__);
    if (data == nullptr)
        return;
    if (!ReadFromFile(path.c_str(), data, 0, size_t(length)))
    {
        ORLIM_FREE(kMemResource, data);
        return;
    }
    // The members are set only after the read succeeded, so a failed load keeps null and zero, the
    // same state as a streamed image.
    m_Data = static_cast<uint8_t*>(data);
    m_Size = size_t(length);
}

ResourceImage::~ResourceImage()
{
    ORLIM_FREE(kMemResource, m_Data);
}
