#pragma once

// A download double for tests and fuzz targets: the bytes, how many of them have
// arrived and the progress are chosen by the caller; references are counted and
// never delete it.

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Interfaces/IDownload.h"

class ChosenDownload : public IDownload
{
public:
    ChosenDownload(std::string url, std::vector<uint8_t> bytes, float progress, int policy = 1)
        : m_Url(std::move(url)), m_Bytes(std::move(bytes)), m_Received(m_Bytes.size()), m_Progress(progress), m_Policy(policy)
    {
    }
    ~ChosenDownload() override {}

    void Retain() override { ++m_References; }
    void Release() override { --m_References; }
    void LockPartialData() override { m_Lock.lock(); }
    void UnlockPartialData() override { m_Lock.unlock(); }
    const uint8_t* GetPartialData() const override { return m_Bytes.data(); }
    size_t GetPartialSize() const override { return m_Received; }
    float GetProgress() const override { return m_Progress; }
    double GetETA() const override { return m_ETA; }
    std::string GetUrl() const override { return m_Url; }
    bool IsDone() override { return m_Progress == 1.0f; }
    int GetSecurityPolicy() const override { return m_Policy; }

    // Only the first count bytes have arrived.
    void Arrive(size_t count, float progress)
    {
        m_Received = count < m_Bytes.size() ? count : m_Bytes.size();
        m_Progress = progress;
    }

    void SetETA(double seconds) { m_ETA = seconds; }

    std::atomic<int> m_References{1};

private:
    std::string m_Url;
    std::vector<uint8_t> m_Bytes;
    size_t m_Received;
    float m_Progress;
    int m_Policy;
    double m_ETA = 0.0;
    std::mutex m_Lock;
};
