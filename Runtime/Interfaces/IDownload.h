#pragma once

// What areas below the download object read of a download: the bytes received
// so far under their lock, how far it got, its URL and policy, and the clip it
// feeds. The download object implements it; its users hold a reference while
// they read.

#include <cstddef>
#include <cstdint>
#include <string>

class AudioClip;

class IDownload
{
public:
    virtual void Retain() = 0;
    // Deletes the download with the last reference.
    virtual void Release() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual const uint8_t* GetPartialData() const = 0;
    virtual size_t GetPartialSize() const = 0;
    // The fraction received, exactly 1 once complete.
    virtual float GetProgress() const = 0;
    virtual double GetETA() const = 0;
    virtual std::string GetUrl() const = 0;
    virtual bool IsDone() = 0;
    virtual int GetSecurityPolicy() const = 0;

    // The clip made over this download, which clears it when it goes away.
    AudioClip* GetAudioClipReference() const { return m_AudioClipReference; }
    void SetAudioClipReference(AudioClip* clip) { m_AudioClipReference = clip; }

protected:
    virtual ~IDownload() {}

private:
    AudioClip* m_AudioClipReference = nullptr;
};
