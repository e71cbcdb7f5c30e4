// Microphone recording: the record devices by name, and recordings into clips
// that the kit fills from its record thread.

#include <cstring>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/UserAuthorizationManager.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool HasMicrophoneAuthorization()
{
    return GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationMicrophone);
}

const int kRecordDriverNameLength = 255;
}

void AudioManager::ReportError(const char* text, FMOD_RESULT result)
{
    ErrorString(Format("%s. result=%d (%s)", text, int(result), FMOD_ErrorString(result)).c_str());
}

FMOD_SOUND_FORMAT AudioManager::CapsToSoundFormat(FMOD_CAPS caps, int* bytesPerSample)
{
    struct Choice
    {
        FMOD_CAPS bit;
        FMOD_SOUND_FORMAT format;
        int bytes;
    };
    static const Choice kChoices[] = {
        {FMOD_CAPS_OUTPUT_FORMAT_PCM16, FMOD_SOUND_FORMAT_PCM16, 2},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM8, FMOD_SOUND_FORMAT_PCM8, 1},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM24, FMOD_SOUND_FORMAT_PCM24, 3},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM32, FMOD_SOUND_FORMAT_PCM32, 4},
        {FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, FMOD_SOUND_FORMAT_PCMFLOAT, 4},
    };
    for (const Choice& choice : kChoices)
        if (caps & choice.bit)
        {
            *bytesPerSample = choice.bytes;
            return choice.format;
        }
    *bytesPerSample = 2;
    return FMOD_SOUND_FORMAT_PCM16;
}

std::vector<std::string> AudioManager::GetRecordDevices()
{
    m_RecordDevices.clear();
    std::vector<std::string> names;
    int count = 0;
    if (m_FMODSystem == nullptr || !HasMicrophoneAuthorization() || m_FMODSystem->getRecordNumDrivers(&count) != FMOD_OK || count <= 0)
        return names;
    for (int i = 0; i < count; ++i)
    {
        char name[kRecordDriverNameLength];
        name[0] = '\0';
        m_FMODSystem->getRecordDriverInfo(i, name, kRecordDriverNameLength, nullptr);
        // Devices of one name are told apart by a counter: Mic, Mic 1, Mic 2.
        std::string candidate = name;
        for (int clash = 1; m_RecordDevices.count(candidate) != 0; ++clash)
            candidate = Format("%s %i", name, clash);
        names.push_back(candidate);
        m_RecordDevices[candidate] = i;
    }
    return names;
}

int AudioManager::GetMicrophoneDeviceIDFromName(const std::string& name)
{
    if (m_RecordDevices.empty())
        GetRecordDevices();
    std::map<std::string, int>::const_iterator found = m_RecordDevices.find(name);
    return found != m_RecordDevices.end() ? found->second : 0;
}

void AudioManager::GetDeviceCaps(int deviceID, int* minFrequency, int* maxFrequency)
{
    if (m_FMODSystem == nullptr)
        return;
    FMOD_RESULT result = m_FMODSystem->getRecordDriverCaps(deviceID, nullptr, minFrequency, maxFrequency);
    if (result != FMOD_OK)
        ReportError("Failed to get record driver caps", result);
}

namespace
{
FMOD::Sound* CreateRecordingSound(AudioManager& manager, FMOD::System& system, int deviceID, int lengthSeconds, int frequency)
{
    FMOD_CAPS caps = 0;
    FMOD_RESULT result = system.getRecordDriverCaps(deviceID, &caps, nullptr, nullptr);
    if (result != FMOD_OK)
    {
        manager.ReportError("Failed to get record driver caps", result);
        return nullptr;
    }
    int bytesPerSample = 2;
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.format = AudioManager::CapsToSoundFormat(caps, &bytesPerSample);
    info.defaultfrequency = frequency;
    // A length the sound's byte count cannot hold would wrap to a short clip.
    const uint64_t bytes = uint64_t(lengthSeconds) * uint64_t(frequency) * uint64_t(bytesPerSample);
    if (bytes > 0xFFFFFFFFu)
    {
        ErrorString(Format("A recording of %d seconds at %d Hz is too long", lengthSeconds, frequency).c_str());
        return nullptr;
    }
    info.length = static_cast<unsigned int>(bytes);
    FMOD::Sound* sound = nullptr;
    result = system.createSound(nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D, &info, &sound);
    if (result != FMOD_OK)
    {
        manager.ReportError("Failed to create sound clip for recording", result);
        return nullptr;
    }
    return sound;
}
}

int AudioManager::StartRecord(int deviceID, bool loop, int lengthSeconds, int frequency)
{
    if (m_FMODSystem == nullptr || !HasMicrophoneAuthorization())
        return 0;
    if (lengthSeconds <= 0)
    {
        ErrorString("Length of the recording must be greater than zero (0)");
        return 0;
    }
    if (frequency <= 0)
    {
        ErrorString("Frequency must be greater than zero (0)");
        return 0;
    }

    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (clip == nullptr)
        return 0;
    FMOD::Sound* sound = CreateRecordingSound(*this, *m_FMODSystem, deviceID, lengthSeconds, frequency);
    if (sound == nullptr)
    {
        DestroySingleObject(clip);
        return 0;
    }
    FMOD_RESULT result = m_FMODSystem->recordStart(deviceID, sound, loop);
    if (result != FMOD_OK)
    {
        sound->release();
        DestroySingleObject(clip);
        ReportError("Starting Microphone failed", result);
        return 0;
    }
    clip->Reset();
    clip->InitWSound(sound);
    clip->SetName("Microphone");
    m_MicrophoneClips[deviceID] = clip->GetInstanceID();
    return clip->GetInstanceID();
}

bool AudioManager::EndRecord(int deviceID)
{
    if (m_FMODSystem == nullptr)
        return false;
    m_FMODSystem->recordStop(deviceID);
    return true;
}

bool AudioManager::IsRecording(int deviceID)
{
    bool recording = false;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->isRecording(deviceID, &recording);
    return recording;
}

unsigned int AudioManager::GetRecordPosition(int deviceID)
{
    unsigned int position = 0;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->getRecordPosition(deviceID, &position);
    return position;
}

int AudioManager::GetMicAudioClip(int deviceID)
{
    std::map<int, int>::const_iterator found = m_MicrophoneClips.find(deviceID);
    if (found != m_MicrophoneClips.end() && IsObjectAvailable(found->second))
        return found->second;
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (clip == nullptr)
        return 0;
    clip->Reset();
    m_MicrophoneClips[deviceID] = clip->GetInstanceID();
    return clip->GetInstanceID();
}
