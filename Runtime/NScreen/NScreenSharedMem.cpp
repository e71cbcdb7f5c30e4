/*
 * Opens, checks and maps a named POSIX shared-memory block, and guards it with a mutex stored in
 * the block's header. The constructor only records the settings; Init does the work and leaves
 * m_Mapping null on failure, which Lock and Unlock test. The owner creates and sizes the block,
 * initialises the mutex and removes both in the destructor, while an attached player only closes
 * and unmaps. ReadInt and WriteInt take byte offsets and don't test the mapping, so Init must have
 * succeeded first.
 */
#include "Runtime/NScreen/NScreenSharedMem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Utilities/LogAssert.h"

static_assert(sizeof(pthread_mutex_t) <= NScreenSharedMem::kHeaderSize - NScreenSharedMem::kMutex, "the block's mutex must fit its slot");

NScreenSharedMem::NScreenSharedMem(size_t dataSize, bool owner, const char* name)
    : m_Descriptor(0)
    , m_Length(dataSize + kHeaderSize)
    , m_Name(name)
    , m_Owner(owner)
    , m_Data(nullptr)
    , m_Mapping(nullptr)
{
}

NScreenSharedMem::~NScreenSharedMem()
{
    // The mutex lives inside the mapping, so the owner destroys it before munmap. The other branch
    // closes a descriptor left open when ftruncate or mmap failed.
    if (m_Mapping != nullptr)
    {
        if (m_Owner)
            ShutdownMutex();
        close(m_Descriptor);
        munmap(m_Mapping, m_Length);
        if (m_Owner)
            shm_unlink(m_Name.c_str());
    }
    else if (m_Descriptor > 0)
        close(m_Descriptor);
    m_Mapping = nullptr;
    m_Data = nullptr;
    m_Descriptor = 0;
}

// The block is written by another process and its mutex is locked by us: only one
// that the remote made for this user, closed to everyone else and at least as long
// as we map it, is safe to attach to.
bool NScreenSharedMem::IsSafeToAttach() const
{
    struct stat info;
    if (fstat(m_Descriptor, &info) != 0)
        return false;
    // One group or other permission bit is enough to refuse: 0600 & 077 is 0, but 0640 & 077 is
    // 040.
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        return false;
    // The owner's new block is still empty here, since Init sizes it afterwards, so only the
    // attaching side is held to the length.
    return m_Owner || static_cast<size_t>(info.st_size) >= m_Length;
}

bool NScreenSharedMem::Init()
{
    m_Descriptor = -1;
    // The slash is added on each call, so Init is meant to run once per object.
    m_Name = "/" + m_Name;
    // Only the owner creates the block; the player attaches to what the remote made.
    const int flags = m_Owner ? (O_RDWR | O_CREAT | O_EXCL) : O_RDWR;
    m_Descriptor = shm_open(m_Name.c_str(), flags, 0600);
    if (m_Descriptor < 0)
    {
        printf_console("NScreenSharedMem: Unable to open shared memory: %d, errno: %s\n", m_Descriptor, strerror(errno));
        return false;
    }
    // Tested before mmap, because touching pages past the end of a short block would raise SIGBUS.
    if (!IsSafeToAttach())
    {
        printf_console("NScreenSharedMem: Refusing shared memory %s: not this user's, open to others or too short\n", m_Name.c_str());
        close(m_Descriptor);
        m_Descriptor = 0;
        return false;
    }
    if (m_Owner && ftruncate(m_Descriptor, static_cast<off_t>(m_Length)) != 0)
    {
        printf_console("NScreenSharedMem: Unable to size shared memory: %d, errno: %s\n", m_Descriptor, strerror(errno));
        return false;
    }
    void* mapping = mmap(nullptr, m_Length, PROT_READ | PROT_WRITE, MAP_SHARED, m_Descriptor, 0);
    if (mapping == MAP_FAILED)
    {
        printf_console("NScreenSharedMem: Unable to map shared memory: %d, errno: %s\n", m_Descriptor, strerror(errno));
        return false;
    }
    m_Mapping = static_cast<uint8_t*>(mapping);
    m_Data = m_Mapping + kHeaderSize;
    if (m_Owner)
        InitializeMutex();
    return true;
}

bool NScreenSharedMem::Lock()
{
    if (m_Mapping == nullptr)
        return false;
    pthread_mutex_t* mutex = reinterpret_cast<pthread_mutex_t*>(m_Mapping + kMutex);
    const int result = pthread_mutex_lock(mutex);
    // The remote died holding it: the header is whole (each field is one store), take it.
    if (result == EOWNERDEAD)
        pthread_mutex_consistent(mutex);
    // After EOWNERDEAD the caller holds the mutex just as after 0, and must unlock it in both
    // cases.
    return result == 0 || result == EOWNERDEAD;
}

void NScreenSharedMem::Unlock()
{
    if (m_Mapping != nullptr)
        pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(m_Mapping + kMutex));
}

int32_t NScreenSharedMem::ReadInt(size_t offset) const
{
    int32_t value;
    memcpy(&value, m_Mapping + offset, sizeof(value));
    return value;
}

void NScreenSharedMem::WriteInt(size_t offset, int32_t value) const
{
    memcpy(m_Mapping + offset, &value, sizeof(value));
}

void NScreenSharedMem::InitializeMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Process-shared lets both processes lock it; robust reports a holder's death as EOWNERDEAD
    // instead of leaving the other side waiting.
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(m_Mapping + kMutex), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void NScreenSharedMem::ShutdownMutex()
{
    pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(m_Mapping + kMutex));
}
