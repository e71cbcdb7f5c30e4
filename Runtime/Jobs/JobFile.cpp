#include "Runtime/Jobs/JobManager.h"

// The job files and the working folder are the virtual file system's: this side of the
// job manager sits above it, and hands the manager its folder maker at start-up.

#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

bool WriteJobHeader(File& file, int type)
{
    const uint32_t version = kJobFileVersion;
    return file.Write(&version, sizeof(version)) && file.Write(JobTypeToFourCC(type), 4);
}

bool ReadJobHeader(File& file, int& type, uint32_t& version)
{
    char fourCC[5] = {};
    if (file.Read(&version, sizeof(version)) != sizeof(version) || file.Read(fourCC, 4) != 4)
        return false;
    type = FourCCToJobType(fourCC);
    return true;
}

bool IQueueJob::Serialise(const std::string& path)
{
    File file;
    if (!file.Open(path.c_str(), File::kWritePermission))
        return false;
    const bool written = WriteJobHeader(file, GetType()) && file.Write(m_Hash.hashData.bytes, 16) &&
        file.Write(&m_Key, 4) && file.Write(&m_ErrorCode, 4) && file.Write(&m_Value, 8) && SerialiseData(file);
    return file.Close() && written;
}

bool IQueueJob::Deserialise(const std::string& path)
{
    File file;
    if (!file.Open(path.c_str(), File::kReadPermission))
        return false;
    int type = kJobTypeInvalid;
    uint32_t version = 0;
    // The code names the type: of the two types that share a code, the first is read back.
    bool read = ReadJobHeader(file, type, version) && version == kJobFileVersion &&
        FourCCToJobType(JobTypeToFourCC(GetType())) == type;
    read = read && file.Read(m_Hash.hashData.bytes, 16) == 16 && file.Read(&m_Key, 4) == 4 &&
        file.Read(&m_ErrorCode, 4) == 4 && file.Read(&m_Value, 8) == 8 && DeserialiseData(file);
    file.Close();
    return read;
}

namespace
{
void InstallJobFolderMaker(void*) { JobManager::SetFolderMaker(&CreateDirectoryRecursive); }
void RemoveJobFolderMaker(void*) { JobManager::SetFolderMaker(nullptr); }
RegisterRuntimeInitializeAndCleanup s_JobFolderMakerCallbacks(InstallJobFolderMaker, RemoveJobFolderMaker, 0);
}
