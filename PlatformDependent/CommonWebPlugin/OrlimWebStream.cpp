/*
 * Takes a web stream from downloaded bytes to loadable levels. FeedDownloadData copies the bytes
 * into a bounded queue of pooled buffers, and each stream's own thread takes them out, parses the
 * header from the first one and feeds the rest to a FileStream target. UpdateProgress compares
 * what the target has processed with the header's level table and raises the number of loadable
 * levels. Streams stay in a global list for this update until all their levels are loadable, they
 * are destroyed or the runtime shuts down. A stream's thread must be joined before its target and
 * queue are freed.
 */
#include "PlatformDependent/CommonWebPlugin/OrlimWebStream.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Passed to Thread::Sleep both by a feeder waiting for a free buffer and by a decompression
    // thread with nothing to do.
    const double kPollInterval = 0.05;

    // The list, the reference counts and the creation of targets.
    Mutex& GlobalMutex()
    {
        static Mutex s_Mutex;
        return s_Mutex;
    }
    OrlimWebStream* s_FirstStream = nullptr;
    int s_StreamCount = 0;

    Mutex s_PoolMutex;
    std::vector<uint8_t*> s_SpareBuffers;

    void CleanupWebStreams(void*)
    {
        // The threads are stopped first, because a running one still returns buffers to the pool,
        // and those would miss the release below.
        OrlimWebStream::CleanupAllOrlimWebStreams();
        CacheDownloadBuffers::FreeSpareBuffers();
    }

    RegisterRuntimeInitializeAndCleanup s_WebStreamCallbacks(nullptr, CleanupWebStreams, 0);
}

// ---------------------------------------------------------------------------
// CacheDownloadBuffers

uint8_t* CacheDownloadBuffers::AllocateBuffer(OrlimWebStream& stream)
{
    // The slot is claimed before it is tested and given back if it was one too many, so feeders
    // and the thread can change the count without a lock. This may block until the decompression
    // thread returns a buffer.
    while (stream.BuffersInUse().fetch_add(1) + 1 > kMaxBuffersPerStream)
    {
        stream.BuffersInUse().fetch_sub(1);
        // A stream told to quit (shutdown, or its own end) takes nothing more either.
        if (stream.HasError() || stream.IsQuitting())
            return nullptr;
        Thread::Sleep(kPollInterval);
    }
    Mutex::AutoLock lock(s_PoolMutex);
    if (!s_SpareBuffers.empty())
    {
        uint8_t* buffer = s_SpareBuffers.back();
        s_SpareBuffers.pop_back();
        return buffer;
    }
    return static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(kMemFile, kBufferSize, 16));
}

// The slot is released whether the buffer is kept or freed. The pool is shared, so a spare buffer
// may next serve another stream.
void CacheDownloadBuffers::DeallocateBuffer(OrlimWebStream& stream, uint8_t* buffer)
{
    stream.BuffersInUse().fetch_sub(1);
    Mutex::AutoLock lock(s_PoolMutex);
    if (s_SpareBuffers.size() > kMaxSpareBuffers - 1)
        ORLIM_FREE(kMemFile, buffer);
    else
        s_SpareBuffers.push_back(buffer);
}

void CacheDownloadBuffers::FreeSpareBuffers()
{
    Mutex::AutoLock lock(s_PoolMutex);
    for (uint8_t* buffer : s_SpareBuffers)
        ORLIM_FREE(kMemFile, buffer);
    s_SpareBuffers.clear();
}

// ---------------------------------------------------------------------------
// OrlimWebStream

OrlimWebStream::OrlimWebStream(const char* url, const Hash128& versionHash, uint32_t crc)
    : m_Previous(nullptr), m_Next(nullptr), m_Listed(false), m_BuffersInUse(0), m_URL(url != nullptr ? url : "")
    , m_VersionHash(versionHash), m_LevelsLoadable(0), m_ReferenceCount(0), m_BytesDecompressed(0), m_AssetBundle(0), m_Crc(crc)
    , m_ReadyToPlay(false), m_HeaderParsed(false), m_Quit(false), m_DownloadComplete(false), m_DecompressionFinished(false)
    , m_Error(false), m_CompletedByFeeder(false), m_TransferFailed(false), m_Fed(false), m_Target(nullptr)
{
    {
        Mutex::AutoLock lock(GlobalMutex());
        m_Next = s_FirstStream;
        if (s_FirstStream != nullptr)
            s_FirstStream->m_Previous = this;
        s_FirstStream = this;
        m_Listed = true;
        ++s_StreamCount;
    }
    // Started last, since the thread uses the members and the list entry set up above.
    m_Thread.SetName("WebStreamDecompression");
    m_Thread.Run(&OrlimWebStream::DecompressionThread, this);
}

OrlimWebStream::~OrlimWebStream()
{
    // Out of the list first: the per-frame update must not reach a stream being destroyed.
    Unlink();
    m_Quit = true;
    // After the join nothing else touches the target or the queue, so both are freed without their
    // locks. The caller must not hold the global mutex, which the thread may need to create its
    // target.
    m_Thread.WaitForExit(false);
    if (m_Target != nullptr)
        ORLIM_DELETE(m_Target, kMemFile);
    for (auto& queued : m_Queue)
        CacheDownloadBuffers::DeallocateBuffer(*this, queued.second);
    m_Queue.clear();
}

// Does nothing for a stream that is no longer listed, so the destructor may call it after
// UpdateProgress or the cleanup has already taken the stream out.
void OrlimWebStream::Unlink()
{
    Mutex::AutoLock lock(GlobalMutex());
    if (!m_Listed)
        return;
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        s_FirstStream = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Previous = m_Next = nullptr;
    m_Listed = false;
    --s_StreamCount;
}

int OrlimWebStream::GetStreamCount()
{
    Mutex::AutoLock lock(GlobalMutex());
    return s_StreamCount;
}

void OrlimWebStream::Retain()
{
    Mutex::AutoLock lock(GlobalMutex());
    ++m_ReferenceCount;
}

void OrlimWebStream::Release()
{
    bool destroy;
    {
        Mutex::AutoLock lock(GlobalMutex());
        // The count starts at 0, so a stream retained twice is destroyed by the second Release.
        // The decision is made under the lock, the destruction outside it.
        destroy = --m_ReferenceCount <= 0;
    }
    // Destruction joins the thread, which may itself wait for the global mutex.
    if (destroy)
    {
        OrlimWebStream* self = this;
        ORLIM_DELETE(self, kMemFile);
    }
}

void OrlimWebStream::SetError(const std::string& text)
{
    // The text is stored before the flag, so that whoever sees the flag finds the text in place.
    m_ErrorText = text;
    m_Error = true;
}

void OrlimWebStream::EndWithTransferError(const std::string& cause)
{
    m_TransferError = cause;
    // The release store pairs with the acquire load in RunDecompression: a thread that sees the
    // flag also sees the cause written before it.
    m_TransferFailed.store(true, std::memory_order_release);
}

void* OrlimWebStream::DecompressionThread(void* stream)
{
    static_cast<OrlimWebStream*>(stream)->RunDecompression();
    return nullptr;
}

// Must be called from one thread at a time and in stream order. It may block while the stream has
// its limit of buffers in use, and gives up the remaining data if the stream fails or quits
// meanwhile.
void OrlimWebStream::FeedDownloadData(const uint8_t* data, uint32_t length, bool final)
{
    const bool first = !m_Fed;
    m_Fed = true;
    // Only a first call that is also the last can hold the whole stream. Data that is compressed,
    // or whose header does not parse, goes through the queue, and the thread reports any error.
    if (final && first)
    {
        OrlimWebStreamHeader header;
        if (ParseStreamHeader(header, data, data + length) == kWebStreamHeaderParsed && !header.compressed)
        {
            // Stored data handed over whole is written on the calling thread.
            m_CompletedByFeeder = true;
            m_DownloadComplete = true;
            if (DecompressBuffer(data, length))
                CompleteStream();
            m_DecompressionFinished = true;
            return;
        }
    }
    while (length > 0)
    {
        uint8_t* buffer = nullptr;
        uint32_t filled = 0;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            // A partly filled last buffer is taken out and topped up, so small pieces do not each
            // use one up. While it is out of the queue the thread cannot take it.
            if (!m_Queue.empty() && m_Queue.back().first < CacheDownloadBuffers::kBufferSize)
            {
                filled = m_Queue.back().first;
                buffer = m_Queue.back().second;
                m_Queue.pop_back();
            }
        }
        if (buffer == nullptr)
        {
            // Called without the queue mutex, because the thread needs that mutex to drain the
            // queue and free a slot.
            buffer = CacheDownloadBuffers::AllocateBuffer(*this);
            if (buffer == nullptr)
                return;
        }
        const uint32_t count = std::min<uint32_t>(length, CacheDownloadBuffers::kBufferSize - filled);
        memcpy(buffer + filled, data, count);
        data += count;
        length -= count;
        Mutex::AutoLock lock(m_QueueMutex);
        m_Queue.push_back(std::make_pair(filled + count, buffer));
    }
    // Set after the last buffer is queued, so a thread that sees it finds all the data there.
    if (final)
        m_DownloadComplete = true;
}

void OrlimWebStream::RunDecompression()
{
    while (!m_Quit)
    {
        // What was queued of a failed transfer is never decompressed: the stream ends at once.
        if (m_TransferFailed.load(std::memory_order_acquire))
        {
            if (!m_Error)
                SetError(m_TransferError);
            break;
        }
        // Read once per pass, before the queue is drained. If the flag rises during the pass,
        // another pass follows that also takes the partly filled last buffer before the stream is
        // completed.
        const bool complete = m_DownloadComplete;
        // The feeder completes a stream it decompressed itself; the stream finishes once.
        if (complete && m_CompletedByFeeder)
            return;
        bool worked = false;
        for (;;)
        {
            std::pair<uint32_t, uint8_t*> head(0, nullptr);
            {
                Mutex::AutoLock lock(m_QueueMutex);
                // Until the download is complete only filled buffers are taken, which leaves the
                // last one for the feeder to top up.
                if (!m_Queue.empty() && (complete || m_Queue.front().first == CacheDownloadBuffers::kBufferSize))
                {
                    head = m_Queue.front();
                    m_Queue.pop_front();
                }
            }
            if (head.second == nullptr)
                break;
            const bool decompressed = DecompressBuffer(head.second, head.first);
            CacheDownloadBuffers::DeallocateBuffer(*this, head.second);
            // DecompressBuffer has already stored the error and aborted the target, so the abort
            // at the end is not needed.
            if (!decompressed)
                return;
            worked = true;
            if (m_Quit)
                break;
        }
        if (m_Quit)
            break;
        if (complete)
        {
            CompleteStream();
            m_DecompressionFinished = true;
            return;
        }
        if (!worked)
            Thread::Sleep(kPollInterval);
    }
    // Reached by quitting or by a failed transfer. The target is aborted on this thread, so it
    // cannot happen in the middle of a Feed.
    if (m_Target != nullptr)
        m_Target->Abort();
}

void OrlimWebStream::CompleteStream()
{
    if (CheckCompletedStreamForError())
        return;
    m_Target->Finish();
    if (!m_Target->GetError().empty())
        SetError(m_Target->GetError());
}

// Runs on the decompression thread, or on the feeder's for stored data handed over whole. The
// header has to lie entirely within the first buffer, since a failed parse ends the stream.
bool OrlimWebStream::DecompressBuffer(const uint8_t* data, uint32_t length)
{
    if (!m_HeaderParsed)
    {
        if (ParseStreamHeader(m_Header, data, data + length) != kWebStreamHeaderParsed)
        {
            SetError("Invalid Orlim Web File (Can't parse header).");
            m_Quit = true;
            return false;
        }
        m_HeaderParsed = true;
        data += m_Header.headerSize;
        length -= m_Header.headerSize;
    }
    const bool targetForThisBuffer = m_Target == nullptr;
    if (targetForThisBuffer)
        CreateCompressedStream();
    m_Target->Feed(data, length);
    // A cache that cannot take the files (full, unwritable) on the first buffer: the
    // stream goes on in memory, uncached.
    if (!m_Target->GetError().empty() && targetForThisBuffer && !m_URL.empty())
    {
        {
            // UpdateAllOrlimWebStreams reads m_Target under this mutex, so the target must not be
            // deleted while it runs. Clearing the URL makes the next target a memory one.
            Mutex::AutoLock lock(GlobalMutex());
            m_Target->Abort();
            ORLIM_DELETE(m_Target, kMemFile);
            m_Target = nullptr;
            m_URL.clear();
        }
        CreateCompressedStream();
        // The replacement misses nothing, as the first target had been given only this buffer. If
        // the data itself is bad, the second attempt fails too and its error stands.
        m_Target->Feed(data, length);
    }
    if (!m_Target->GetError().empty())
    {
        SetError(m_Target->GetError());
        m_Target->Abort();
        m_Quit = true;
        return false;
    }
    // Counts the bytes fed in after the header, which for a compressed stream are compressed
    // bytes, not the target's output.
    m_BytesDecompressed += int(length);
    return true;
}

// True when the stream ended in an error.
bool OrlimWebStream::CheckCompletedStreamForError()
{
    if (m_Error)
        return true;
    // Nothing that parsed as a header ever came.
    if (m_Target == nullptr)
    {
        SetError("Invalid Orlim Web File (Can't parse header).");
        return true;
    }
    // Catches a download that stopped early and one that brought too much. For compressed data the
    // total comes from the LZMA header.
    if (m_Target->GetProcessedBytes() != m_Target->GetTotalSize())
    {
        SetError("Bad file length.");
        m_DecompressionFinished = true;
        m_Target->Abort();
        return true;
    }
    return false;
}

// Streams given a URL would write into the bundle disk cache; without one here
// every target keeps its files in memory.
void OrlimWebStream::CreateCompressedStream()
{
    Mutex::AutoLock lock(GlobalMutex());
    // With a file of 1000 bytes and a header of 60 the target expects 940. A size not above the
    // header's gives 0 instead of wrapping round.
    const uint32_t total = m_Header.completeFileSize > m_Header.headerSize ? m_Header.completeFileSize - m_Header.headerSize : 0;
    // A stream with a URL writes its files into the bundle disk cache.
    if (!m_URL.empty())
    {
        if (m_Header.compressed)
            m_Target = ORLIM_NEW(CompressedFileStreamDiskCache, kMemFile)(m_URL, m_VersionHash);
        else
            m_Target = ORLIM_NEW(UncompressedFileStreamDiskCache, kMemFile)(total, m_URL, m_VersionHash);
    }
    else if (m_Header.compressed)
        m_Target = ORLIM_NEW(CompressedFileStreamMemory, kMemFile)();
    else
        m_Target = ORLIM_NEW(UncompressedFileStream, kMemFile)(total);
    // Has to be set before the first Feed, which may already start the checksum.
    m_Target->SetExpectedCrc(m_Crc);
}

bool OrlimWebStream::IsReadyToPlay() const
{
    // The checksum is compared only when the target finishes, so a stream with a CRC is held back
    // although its levels have arrived.
    if (m_Crc != 0 && !m_DecompressionFinished)
        return false;
    return m_ReadyToPlay;
}

bool OrlimWebStream::IsFinished() const
{
    return m_Error || IsReadyToPlay();
}

bool OrlimWebStream::CanSceneBeLoaded(int levelIndex) const
{
    return levelIndex != -1 && levelIndex < m_LevelsLoadable;
}

float OrlimWebStream::GetProgressForScene(int levelIndex) const
{
    // Until the header is parsed no level is known.
    if (levelIndex < 0 || !m_HeaderParsed || size_t(levelIndex) >= m_Header.levels.size())
    {
        ErrorString("GetProgressForScene scene index is out of range");
        return 0.0f;
    }
    if (levelIndex < m_LevelsLoadable)
        return 1.0f;
    // The first number of a level is compared with bytes fed in, the second, in UpdateProgress,
    // with bytes put out. With 500 of 2000 bytes fed the progress is 0.25.
    const uint32_t end = m_Header.levels[size_t(levelIndex)].first;
    if (end == 0)
        return 1.0f;
    const float progress = float(m_BytesDecompressed.load()) / float(end);
    return std::min(1.0f, std::max(0.0f, progress));
}

float OrlimWebStream::GetProgressUntilLoadable() const
{
    if (!m_HeaderParsed)
        return 0.0f;
    // The last level needed decides: if three are needed, this is the progress of level 2.
    return GetProgressForScene(int(m_Header.levelsNeeded) - 1);
}

void OrlimWebStream::UpdateProgress()
{
    if (m_Error || m_Target == nullptr || !m_HeaderParsed || size_t(m_LevelsLoadable) >= m_Header.levels.size())
        return;
    const uint32_t processed = m_Target->GetProcessedBytes();
    int levels = m_LevelsLoadable;
    // Levels count in order: with ends at 100, 250 and 400 and 300 bytes processed, two are
    // loadable.
    while (size_t(levels) < m_Header.levels.size() && m_Header.levels[size_t(levels)].second <= processed)
        ++levels;
    if (levels == m_LevelsLoadable)
        return;
    // Files in the disk cache are usable only once checked, described and moved into place.
    const FileStream::Type type = m_Target->GetType();
    if ((type == FileStream::kCompressedDiskCache || type == FileStream::kUncompressedDiskCache) && !m_DecompressionFinished)
        return;
    m_LevelsLoadable = levels;
    m_ReadyToPlay = uint32_t(m_LevelsLoadable) >= m_Header.levelsNeeded;
    // With every level loadable there is nothing left to update, so the stream leaves the list.
    if (size_t(m_LevelsLoadable) == m_Header.levels.size())
        Unlink();
}

void OrlimWebStream::WaitForThreadDecompression()
{
    m_Thread.WaitForExit(false);
    // The thread does not update the levels itself, so its last progress is taken over here.
    UpdateProgress();
}

void OrlimWebStream::AbortThreadDecompression()
{
    m_Quit = true;
    m_Thread.WaitForExit(false);
}

void OrlimWebStream::UpdateAllOrlimWebStreams()
{
    Mutex::AutoLock lock(GlobalMutex());
    for (OrlimWebStream* stream = s_FirstStream; stream != nullptr;)
    {
        // Fetched beforehand, because the update may unlink the stream and clear its m_Next.
        OrlimWebStream* next = stream->m_Next;
        stream->UpdateProgress();
        stream = next;
    }
}

void OrlimWebStream::CleanupAllOrlimWebStreams()
{
    std::vector<OrlimWebStream*> streams;
    {
        Mutex::AutoLock lock(GlobalMutex());
        for (OrlimWebStream* stream = s_FirstStream; stream != nullptr; stream = stream->m_Next)
            streams.push_back(stream);
        for (OrlimWebStream* stream : streams)
        {
            // The streams are told to quit and unlisted but not deleted: whoever holds a reference
            // still releases them, and Unlink then does nothing.
            stream->m_Quit = true;
            stream->m_Previous = stream->m_Next = nullptr;
            stream->m_Listed = false;
        }
        s_FirstStream = nullptr;
        s_StreamCount = 0;
    }
    // Joined outside the mutex: a thread may be waiting for it to make its target.
    for (OrlimWebStream* stream : streams)
        stream->m_Thread.WaitForExit(false);
}
