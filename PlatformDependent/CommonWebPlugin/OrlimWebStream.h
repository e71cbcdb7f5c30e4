#pragma once

// Receives the bytes of a web stream in pieces and turns them into files on a
// thread of its own, "WebStreamDecompression". Every live stream is in one global
// list that the player loop updates once per frame.

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include "PlatformDependent/CommonWebPlugin/OrlimWebStreamHeader.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Hash128.h"

class FileStream;

class OrlimWebStream
{
public:
    OrlimWebStream(const char* url, const Hash128& versionHash, uint32_t crc);

    void Retain();
    void Release();

    void FeedDownloadData(const uint8_t* data, uint32_t length, bool final);
    bool IsFinished() const;
    bool IsReadyToPlay() const;
    float GetProgressUntilLoadable() const;
    float GetProgressForScene(int levelIndex) const;
    bool CanSceneBeLoaded(int levelIndex) const;
    void WaitForThreadDecompression();
    void AbortThreadDecompression();
    // From the feeder: its transfer failed and no more bytes come. The decompression
    // thread ends the stream with the cause as its error.
    void EndWithTransferError(const std::string& cause);
    void UpdateProgress();
    void SetThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }
    ThreadPriority GetThreadPriority() const { return m_Thread.GetPriority(); }
    const std::string& GetURL() const { return m_URL; }
    const Hash128& GetVersionHash() const { return m_VersionHash; }
    uint32_t GetCrc() const { return m_Crc; }

    static void UpdateAllOrlimWebStreams();
    static void CleanupAllOrlimWebStreams();
    static int GetStreamCount();

    bool HasError() const { return m_Error.load(); }
    const std::string& GetErrorText() const { return m_ErrorText; }
    const OrlimWebStreamHeader& GetHeader() const { return m_Header; }
    bool IsHeaderParsed() const { return m_HeaderParsed.load(); }
    FileStream* GetTarget() const { return m_Target; }
    int GetLevelsLoadable() const { return m_LevelsLoadable; }
    bool IsDecompressionFinished() const { return m_DecompressionFinished.load(); }
    bool IsQuitting() const { return m_Quit.load(); }
    int GetAssetBundle() const { return m_AssetBundle; }
    void SetAssetBundle(int instanceID) { m_AssetBundle = instanceID; }
    std::atomic<int>& BuffersInUse() { return m_BuffersInUse; }

    // Through Release only; public for the allocator's delete.
    ~OrlimWebStream();

private:
    OrlimWebStream(const OrlimWebStream&) = delete;
    OrlimWebStream& operator=(const OrlimWebStream&) = delete;

    static void* DecompressionThread(void* stream);
    void RunDecompression();
    bool DecompressBuffer(const uint8_t* data, uint32_t length);
    bool CheckCompletedStreamForError();
    void CompleteStream();
    void CreateCompressedStream();
    void SetError(const std::string& text);
    void Unlink();

    OrlimWebStream* m_Previous;
    OrlimWebStream* m_Next;
    bool m_Listed;
    std::atomic<int> m_BuffersInUse;
    std::string m_URL;
    Hash128 m_VersionHash;
    int m_LevelsLoadable;
    int m_ReferenceCount;
    std::atomic<int> m_BytesDecompressed;
    int m_AssetBundle;
    uint32_t m_Crc;
    std::atomic<bool> m_ReadyToPlay;
    std::atomic<bool> m_HeaderParsed;
    std::atomic<bool> m_Quit;
    std::atomic<bool> m_DownloadComplete;
    std::atomic<bool> m_DecompressionFinished;
    std::atomic<bool> m_Error;
    // Set before download complete by a feeder that completes the stream itself.
    std::atomic<bool> m_CompletedByFeeder;
    // Set by the feeder after it wrote the cause; read by the decompression thread.
    std::atomic<bool> m_TransferFailed;
    std::string m_TransferError;
    // Bytes were handed over before: a later piece never starts the stream.
    bool m_Fed;
    std::string m_ErrorText;
    OrlimWebStreamHeader m_Header;
    Thread m_Thread;
    FileStream* m_Target;
    std::list<std::pair<uint32_t, uint8_t*> > m_Queue;
    Mutex m_QueueMutex;
};

// The 128 KiB buffers a stream's feeder fills, from a small process-wide pool. A
// stream holds at most 9; its feeder waits for the decompression thread beyond that.
class CacheDownloadBuffers
{
public:
    enum { kBufferSize = 0x20000, kMaxBuffersPerStream = 9, kMaxSpareBuffers = 4 };
    static uint8_t* AllocateBuffer(OrlimWebStream& stream);
    static void DeallocateBuffer(OrlimWebStream& stream, uint8_t* buffer);
    static void FreeSpareBuffers();
};
