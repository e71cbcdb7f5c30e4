/*
 * Gives the audio tests a small scene: helpers make game objects, sources, listeners and clips,
 * and TearDown destroys what they made. Objects are remembered by instance id and not by pointer,
 * so a test may destroy one early. For the length of each test a time manager sits in the context
 * and the world counts as not playing; the earlier playing state is put back afterwards.
 */
#pragma once

// The audio manager of AudioTest with a time manager, game objects made with the
// engine's own creation calls, and clips over sounds written by the project's
// sound writer into the fixture's folder.

#include <string>
#include <vector>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestFixture.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tools/SoundWriter/SoundWriter.h"

// Counts the messages that hold the text, not its occurrences: a message with the text in it twice
// adds 1.
inline int CountMessages(const TestLogCapture& log, const std::string& text)
{
    int count = 0;
    for (const std::string& message : log.Messages())
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

class AudioSceneTest : public AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        m_WasWorldPlaying = IsWorldPlaying();
        SetIsWorldPlaying(false);
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
        SetManagerPtrInContext(kTimeManagerSlot, m_Time);
        // Velocities are measured over this step, so a move of one unit between two updates reads
        // as 1 / 0.02 = 50 units per second.
        m_Time->SetDeltaTimeHack(0.02f);
    }

    void TearDown() override
    {
        // An id whose object is already gone gives null and is skipped. Game objects go first and
        // take their sources with them, so the clips are destroyed after their users.
        for (int id : m_GameObjects)
            if (Object* gameObject = Object::IDToPointer(id))
                DestroyObjectHighLevel(gameObject, true);
        for (int id : m_Clips)
            if (Object* clip = Object::IDToPointer(id))
                DestroySingleObject(clip);
        // The slot is cleared before the manager is destroyed, so the context does not keep a
        // pointer to a dead object.
        SetManagerPtrInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(m_Time);
        SetIsWorldPlaying(m_WasWorldPlaying);
        AudioTest::TearDown();
    }

    Orlim::GameObject& Make(const char* name, const Vector3f& position)
    {
        Orlim::GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        m_GameObjects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        return gameObject;
    }

    AudioSource& Source(const Vector3f& position = Vector3f(0, 0, 0), AudioClip* clip = nullptr)
    {
        Orlim::GameObject& gameObject = Make("Source", position);
        AudioSource& source = *static_cast<AudioSource*>(AddComponent(gameObject, "AudioSource"));
        source.SetAudioClip(clip);
        return source;
    }

    AudioListener& Listener(const Vector3f& position = Vector3f(0, 0, 0))
    {
        Orlim::GameObject& gameObject = Make("Listener", position);
        return *static_cast<AudioListener*>(AddComponent(gameObject, "AudioListener"));
    }

    // A WAV file of the bytes, and a clip over it as a built scene would hold one.
    AudioClip& ClipOver(const std::string& name, const std::vector<uint8_t>& bytes, int channels, int frequency, float length,
                        int loadType = SampleClip::kDecompressOnLoad, bool preload = true, int compressionFormat = 0)
    {
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a reference. After a failed write the helper therefore goes on.
        EXPECT_TRUE(SoundWriter::WriteFile(PathOf(name).c_str(), bytes));
        AudioClip& clip = *static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Clips.push_back(clip.GetInstanceID());
        clip.SetName(name.c_str());
        clip.SetDescription(loadType, channels, frequency, 16, length, compressionFormat);
        StreamedResource resource;
        resource.m_Source = PathOf(name);
        resource.m_Size = bytes.size();
        clip.SetResource(resource);
        clip.SetLoadFlags(preload, false);
        // Comes last, so that the clip wakes with its description, resource and load flags in
        // place, as it would after being read.
        clip.AwakeFromLoad(kDefaultAwakeFromLoad);
        return clip;
    }

    AudioClip& ToneClip(const std::string& name, uint32_t frames, double toneHz = 1000.0, double amplitude = 0.5, int channels = 1)
    {
        std::vector<uint8_t> bytes = SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(frames, channels, 44100, toneHz, amplitude), channels, 44100);
        // The length in seconds follows from the frames: 44100 give 1 s, 4410 give 0.1 s.
        return ClipOver(name, bytes, channels, 44100, frames / 44100.0f);
    }

    // Updates both managers but renders nothing, so a test that needs the kit clock to move calls
    // Render as well.
    void FrameUpdate()
    {
        m_Manager->Update();
        m_Manager->GetSoundManager()->Update();
    }

    static Transform& TransformOf(Orlim::Component& component) { return *component.QueryComponent<Transform>(); }

    TimeManager* m_Time = nullptr;
    std::vector<int> m_GameObjects;
    std::vector<int> m_Clips;
    bool m_WasWorldPlaying = true;
};
