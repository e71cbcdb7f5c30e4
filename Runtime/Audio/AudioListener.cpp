/*
 * Moves the kit's listener with the game object and puts the object's filters on the manager's
 * effect group. AddToManager registers the component; the manager then calls both Update and
 * FixedUpdate, of which only one leads to DoUpdate, according to the resolved mode. ApplyFilters
 * runs on adding, when a component joins the object, and again after the manager has restarted the
 * kit.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AudioListener, false)

namespace
{
FMOD_VECTOR ToFMOD(const Vector3f& v) { return FMOD_VECTOR{v.x, v.y, v.z}; }

// A vector no longer than 1e-5 gives zero, so no division by a length near zero can send huge or
// undefined values to the kit.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// A filter added while the game runs joins the listener's chain at once.
void DidAddComponentHandler(Object* receiver, int, MessageData&)
{
    static_cast<AudioListener*>(receiver)->ApplyFilters();
}
}

AudioListener::AudioListener(MemLabelId label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_LastPosition(0.0f, 0.0f, 0.0f), m_UpdateMode(0), m_VelocityUpdateMode(0)
{
}

AudioListener::~AudioListener()
{
}

void AudioListener::MainThreadCleanup()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(this);
    Super::MainThreadCleanup();
}

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioListener)

void AudioListener::AddToManager()
{
    // Starting from the present position makes the first velocity zero. Without it the listener
    // would seem to have leapt here from the origin, or from where it stood when last removed.
    if (Transform* transform = QueryComponent<Transform>())
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
    {
        manager->AddAudioListener(this);
        // A source that plays on awake is mixed before the listener's first update: it is
        // heard from where the listener stands now, not from where the last one stood.
        if (manager->GetAudioListener() == this)
            DoUpdate();
    }
    ApplyFilters();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(this);
}

int AudioListener::ResolveUpdateMode()
{
    // 0 means not yet known. The answer, 1 for the fixed step or 2 for the frame, is looked up
    // once and kept, so a Rigidbody added later does not change it.
    if (m_UpdateMode == 0)
        m_UpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
    return m_UpdateMode;
}

void AudioListener::Update()
{
    if (ResolveUpdateMode() == 2)
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    if (ResolveUpdateMode() == 1)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    Transform* transform = QueryComponent<Transform>();
    AudioManager* manager = GetAudioManagerPtr();
    if (transform == nullptr || manager == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const float inverseDelta = GetManagerPtrFromContext(kTimeManagerSlot) != nullptr ? GetTimeManager().GetInvDeltaTime() : 0.0f;
    // Distance over the step's time: a move from x = 1 to x = 1.5 with an inverse delta of 50
    // gives 25 units per second. Without a time manager the factor is 0, and so is the velocity.
    const Vector3f velocity = (position - m_LastPosition) * inverseDelta;
    const Vector3f up = NormalizedOrZero(transform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    const Vector3f forward = NormalizedOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    manager->UpdateListener(ToFMOD(position), ToFMOD(velocity), ToFMOD(up), ToFMOD(forward));
    m_LastPosition = position;
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    if (manager == nullptr || gameObject == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    // Each unit is taken out of its present place and added again in component order. The method
    // can therefore run repeatedly without a unit standing in the chain twice.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Orlim::Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        FMOD::DSP* dsp = nullptr;
        if (component->IsDerivedFrom(AudioFilter::GetClassIDStatic()))
            dsp = static_cast<AudioFilter*>(component)->GetDSP();
        else if (component->IsDerivedFrom(VezeVezozazuv::GetClassIDStatic()))
            dsp = static_cast<VezeVezozazuv*>(component)->GetOrCreateDSP();
        if (dsp == nullptr)
            continue;
        if (AudioCustomFilter* filter = CustomFilterOf(dsp))
        {
            // A script filter bound to a playing source stays with it, because the remove below
            // would pull its unit out of that source's chain. Otherwise the listener is noted as
            // its user.
            if (filter->m_PlayingSource != nullptr)
            {
                DebugStringToFile(kFilterOnBothMessage, 0, __FILE__, __LINE__, kLogScriptWarning, GetInstanceID());
                continue;
            }
            filter->m_Listener = this;
        }
        FMOD_RESULT result = dsp->remove();
        if (result != FMOD_OK)
            LogFMODError(result, __FILE__, __LINE__, "dsp->remove()");
        // A failed remove or add is only logged, so one bad unit does not keep the remaining
        // filters out of the chain.
        if ((result = manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr)) != FMOD_OK)
            LogFMODError(result, __FILE__, __LINE__, "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

// Lets go of the kit units of the game object's filters before the kit closes.
void AudioListener::Cleanup()
{
    if (Orlim::GameObject* gameObject = GetGameObjectPtr())
        ReleaseFilterUnitsOf(*gameObject);
}

void AudioListener::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(AudioListener::GetClassIDStatic(), kDidAddComponent, &DidAddComponentHandler, Orlim::Component::GetClassIDStatic());
}

void RegisterClass_AudioListener()
{
    RegisterInitializeClassCallback(AudioListener::GetClassIDStatic(), &AudioListener::RegisterClass, &AudioListener::InitializeClass, nullptr, nullptr);
}
