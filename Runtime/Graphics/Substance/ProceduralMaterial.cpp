/*
 * Keeps a material's procedural inputs and output textures in step with a generator that runs on
 * another thread. Named setters look an input up under one shared mutex and queue the value with
 * the procedural system; Callback_SetSubstanceInput later clamps it, stores it and flags the input
 * as changed. A rebuild first holds the current pixels of the image inputs and then queues the
 * material, in that order. Loading and cloning go through AwakeDependencies, which resolves the
 * package, the image input records and the raw texture pointers that the rest of the code relies
 * on. Linked data is reference counted between materials, and dropping it means the inputs must be
 * pushed again.
 */
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include "PlatformLayer/Substance/SubstanceKit.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(ProceduralMaterial, false)

const char* PPtrClassName(const ProceduralMaterial*)
{
    return "ProceduralMaterial";
}

void RegisterClass_ProceduralMaterial()
{
    RegisterInitializeClassCallback(ProceduralMaterial::GetClassIDStatic(), &ProceduralMaterial::RegisterClass, nullptr, nullptr, nullptr);
}

// Number of floats an input of this internal type occupies in SubstanceValue::scalar. Type 9, for
// example, gives 3, so Callback_SetSubstanceInput compares and copies 12 bytes. Image inputs (type
// 5) and unknown types give 0, which that method takes as nothing numeric to store.
int GetSubstanceComponentCount(int internalType)
{
    switch (internalType)
    {
        case 0: case 4: return 1;
        case 1: case 8: return 2;
        case 2: case 9: return 3;
        case 3: case 10: return 4;
        default: return 0;
    }
}

void* SubstanceAllocate(size_t size, size_t alignment)
{
    // Failure comes back as null instead of stopping the program, so the caller has to test the
    // result.
    return malloc_internal(size, alignment, kMemSubstance, kAllocReturnNullOnFailure, "", __LINE__);
}

bool IsSubstanceIntegerType(int internalType)
{
    return internalType == 4 || (internalType >= 8 && internalType <= 10);
}

// One mutex serves every material, so holding it for one material blocks input access on the
// others. Being a function-local static, it is constructed on first use, and the language makes
// that construction thread-safe.
Mutex& ProceduralMaterial::GetInputMutex()
{
    static Mutex s_InputMutex;
    return s_InputMutex;
}

namespace
{
    const char* const kOutputSizeInput = "$outputsize";
    const char* const kRandomSeedInput = "$randomseed";
    const char* const kTimeInput = "$time";

    SubstanceSystem* System()
    {
        return GetProceduralSystemPtr();
    }
}

// A material can be constructed while no procedural system exists; its load generation is then 0.
ProceduralMaterial::ProceduralMaterial(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_WorkBudget(kProceduralCacheTiny)
    , m_SleepBudget(kProceduralCacheNone)
    , m_Package(nullptr)
    , m_LinkedData(nullptr)
    , m_Width(9)
    , m_Height(9)
    , m_GenerateMipmaps(true)
    , m_AnimationUpdateRate(42)
    , m_LastAnimationTime(0.0f)
    , m_Flags(0)
    , m_LoadingBehavior(kProceduralLoadingGenerate)
    , m_LoadGeneration(System() != nullptr ? System()->GetLoadGeneration() : 0)
{
}

ProceduralMaterial::~ProceduralMaterial()
{
    ThreadedCleanup();
}

// Frees what each image input record owns. The texture itself is not owned and is left alone,
// while the held pixels are reference counted and so are released, not deleted. The list ends up
// empty, so a second call, such as the one from the destructor, does nothing.
void ProceduralMaterial::ThreadedCleanup()
{
    for (ProceduralTextureInput& input : m_TextureInputs)
    {
        ORLIM_FREE(kMemSubstance, input.descriptor);
        ORLIM_DELETE(input.image, kMemNewDelete);
        ORLIM_FREE(kMemSubstance, input.wideBuffer);
        if (input.heldPixels != nullptr)
            input.heldPixels->Release();
        input = ProceduralTextureInput();
    }
    m_TextureInputs.clear();
}

void ProceduralMaterial::MainThreadCleanup()
{
    if (SubstanceSystem* system = System())
    {
        // The object creation lock is given up for the length of the notification and taken again
        // afterwards, so the caller must hold it on entry. The system is told before the textures
        // and linked data are let go, while the material is still whole.
        UnlockObjectCreation();
        system->NotifySubstanceDestruction(this);
        LockObjectCreation();
    }
    // Textures that outlive their material must not keep a pointer to it.
    for (PPtr<ProceduralTexture>& entry : m_Textures)
    {
        // The lookup goes by instance ID and checks the type, so an entry whose object is gone is
        // skipped.
        Object* object = Object::IDToPointer(entry.GetInstanceID());
        if (object != nullptr && object->Is<ProceduralTexture>())
            static_cast<ProceduralTexture*>(object)->ForgetOwner(this);
    }
    Clean();
    Super::MainThreadCleanup();
}

// Gives up this material's share of the linked data. With three materials linked together, the
// first two calls take the count from 3 to 2 to 1, and the third finds 1 and destroys everything,
// releasing the handle before the data it was made with. The pointer is cleared in each case, so
// calling again is harmless.
void ProceduralMaterial::ReleaseLinkedData()
{
    if (m_LinkedData == nullptr)
        return;
    if (m_LinkedData->referenceCount == 1)
    {
        substanceHandleRelease(m_LinkedData->handle);
        // Linked data stored in the package for a clone is the package's; any other copy,
        // a clone's private one included, goes with its last material.
        if (m_LinkedData->ownsData)
            ORLIM_FREE(kMemSubstance, m_LinkedData->data);
        ORLIM_FREE(kMemSubstance, m_LinkedData);
    }
    else
        --m_LinkedData->referenceCount;
    m_LinkedData = nullptr;
}

// Values already pushed went to the handle that is being released here. Marking each input for a
// repush makes a later handle receive all of them, not just those that change afterwards.
void ProceduralMaterial::Clean()
{
    ReleaseLinkedData();
    for (SubstanceInput& input : m_Inputs)
        input.flags |= kSubstanceInputRepush;
}

// Null until the material has been linked, and again after ReleaseLinkedData.
SubstanceHandle* ProceduralMaterial::GetSubstanceHandle() const
{
    return m_LinkedData != nullptr ? m_LinkedData->handle : nullptr;
}

void ProceduralMaterial::SetSubstancePackage(SubstanceArchive* package)
{
    // The stored reference and the resolved raw pointer must change together: the first is what
    // Transfer saves, the second is what GetSubstancePackage returns.
    m_SubstancePackage = package;
    m_Package = package;
}

void ProceduralMaterial::AddTexture(ProceduralTexture* texture)
{
    m_Textures.push_back(PPtr<ProceduralTexture>(texture));
}

// ---------------------------------------------------------------------------
// Inputs

SubstanceInput* ProceduralMaterial::FindSubstanceInput(const std::string& name)
{
    // Linear search in which the first of several equal names wins. It takes no lock, and the
    // result points into m_Inputs, so it is valid only as long as that vector is not resized or
    // replaced.
    for (SubstanceInput& input : m_Inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

const SubstanceInput* ProceduralMaterial::FindSubstanceInput(const std::string& name) const
{
    return const_cast<ProceduralMaterial*>(this)->FindSubstanceInput(name);
}

bool ProceduralMaterial::HasSubstanceProperty(const std::string& name) const
{
    Mutex::AutoLock lock(GetInputMutex());
    return FindSubstanceInput(name) != nullptr;
}

// Reads the stored value. A set that is still queued is not visible here until
// Callback_SetSubstanceInput has applied it.
float ProceduralMaterial::GetSubstanceFloat(const std::string& name) const
{
    Mutex::AutoLock lock(GetInputMutex());
    const SubstanceInput* input = FindSubstanceInput(name);
    return input != nullptr ? input->value.scalar[0] : 0.0f;
}

Vector4f ProceduralMaterial::GetSubstanceVector(const std::string& name) const
{
    Mutex::AutoLock lock(GetInputMutex());
    const SubstanceInput* input = FindSubstanceInput(name);
    if (input == nullptr)
        return Vector4f(0, 0, 0, 0);
    const float* s = input->value.scalar;
    return Vector4f(s[0], s[1], s[2], s[3]);
}

ColorRGBAf ProceduralMaterial::GetSubstanceColor(const std::string& name) const
{
    // No lock is taken here because GetSubstanceVector takes it for the whole read, so the four
    // channels come from one consistent value.
    const Vector4f v = GetSubstanceVector(name);
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

bool ProceduralMaterial::GetSubstanceBoolean(const std::string& name) const
{
    // Booleans are stored as 0 or 1 in the first scalar. Exactly 0.5 reads as false, and so does
    // an unknown name, which yields 0.
    return GetSubstanceFloat(name) > 0.5f;
}

// Turns the stored item value back into its position in the list. With items valued 10, 20 and 30,
// a stored 20 returns 1. An unknown name, or a value that matches no item, returns -1.
int ProceduralMaterial::GetSubstanceEnum(const std::string& name) const
{
    Mutex::AutoLock lock(GetInputMutex());
    const SubstanceInput* input = FindSubstanceInput(name);
    if (input == nullptr)
        return -1;
    const int value = int(input->value.scalar[0]);
    for (size_t i = 0; i < input->enumValues.size(); ++i)
        if (input->enumValues[i].value == value)
            return int(i);
    return -1;
}

Texture2D* ProceduralMaterial::GetSubstanceTexture(const std::string& name) const
{
    Mutex::AutoLock lock(GetInputMutex());
    const SubstanceInput* input = FindSubstanceInput(name);
    if (input == nullptr || input->internalType != 5)
        return nullptr;
    Object* object = Object::IDToPointer(input->value.texture.GetInstanceID());
    return object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
}

// Works on a copy because Callback_SetSubstanceInput clamps its argument in place. Without a
// system the value is applied at once, and that path locks the input mutex again while the setter
// still holds it, so the mutex has to allow the same thread to lock it twice.
void ProceduralMaterial::QueueValue(SubstanceInput& input, const SubstanceValue& value)
{
    SubstanceValue queued = value;
    if (SubstanceSystem* system = System())
        system->QueueInput(this, input.name, queued);
    else
        Callback_SetSubstanceInput(input.name, queued);
}

void ProceduralMaterial::SetSubstanceVector(const std::string& name, const Vector4f& v)
{
    Mutex::AutoLock lock(GetInputMutex());
    SubstanceInput* input = FindSubstanceInput(name);
    if (input == nullptr)
        return;
    // All four scalars are passed on whatever the input's type is; when the value is applied, only
    // as many as the type has components are stored.
    SubstanceValue value;
    value.scalar[0] = v.x;
    value.scalar[1] = v.y;
    value.scalar[2] = v.z;
    value.scalar[3] = v.w;
    QueueValue(*input, value);
}

void ProceduralMaterial::SetSubstanceFloat(const std::string& name, float value)
{
    // The other components go along as 0, so on a two-component input this also replaces the
    // second one.
    SetSubstanceVector(name, Vector4f(value, 0, 0, 0));
}

void ProceduralMaterial::SetSubstanceBoolean(const std::string& name, bool value)
{
    SetSubstanceFloat(name, value ? 1.0f : 0.0f);
}

void ProceduralMaterial::SetSubstanceColor(const std::string& name, const ColorRGBAf& color)
{
    SetSubstanceVector(name, Vector4f(color.r, color.g, color.b, color.a));
}

// Takes a position in the item list, not an item value: with items valued 10, 20 and 30, index 2
// queues 30. It is the inverse of GetSubstanceEnum, and an index outside the list is ignored.
void ProceduralMaterial::SetSubstanceEnum(const std::string& name, int index)
{
    Mutex::AutoLock lock(GetInputMutex());
    SubstanceInput* input = FindSubstanceInput(name);
    if (input == nullptr || index < 0 || index >= int(input->enumValues.size()))
        return;
    SubstanceValue value;
    value.scalar[0] = float(input->enumValues[size_t(index)].value);
    QueueValue(*input, value);
}

void ProceduralMaterial::SetSubstanceTexture(const std::string& name, Texture2D* texture)
{
    Mutex::AutoLock lock(GetInputMutex());
    SubstanceInput* input = FindSubstanceInput(name);
    if (input == nullptr || input->type != kSubstanceInputTexture)
        return;
    // Image records are kept in input order, so the record's index is the number of texture inputs
    // that come before this one. For the inputs float, texture A, enum, texture B, the index of B
    // is 1. AwakeDependencies creates the records by internalType 5, so both tests must pick out
    // the same inputs for the index to match.
    size_t position = 0;
    for (const SubstanceInput& other : m_Inputs)
    {
        if (&other == input)
            break;
        if (other.type == kSubstanceInputTexture)
            ++position;
    }
    // Records appear only when AwakeDependencies runs; before that there is nowhere to hold the
    // pixels, and the set is dropped.
    if (position >= m_TextureInputs.size())
        return;
    // The record is updated right away under the mutex, while the input's own value goes through
    // the queue like any other.
    m_TextureInputs[position].texture = texture;
    m_TextureInputs[position].heldTextureID = texture != nullptr ? texture->GetInstanceID() : 0;
    // The value may join a computation already queued, which reads what is held; the
    // other inputs stay as that computation's rebuild held them.
    HoldTextureInput(position);
    SubstanceValue value;
    value.texture = texture;
    QueueValue(*input, value);
}

bool ProceduralMaterial::IsSubstancePropertyCached(const std::string& name) const
{
    const SubstanceInput* input = FindSubstanceInput(name);
    return input != nullptr && (input->flags & kSubstanceInputCached) != 0;
}

void ProceduralMaterial::CacheSubstanceProperty(const std::string& name, bool cached)
{
    if (SubstanceInput* input = FindSubstanceInput(name))
        input->flags = cached ? (input->flags | kSubstanceInputCached) : (input->flags & ~unsigned(kSubstanceInputCached));
}

void ProceduralMaterial::ClearCache()
{
    // Only the per-input marks are cleared here; clearing what has been cached is left to the
    // system.
    for (SubstanceInput& input : m_Inputs)
        input.flags &= ~unsigned(kSubstanceInputCached);
    if (SubstanceSystem* system = System())
        system->QueryClearCache(this);
}

std::vector<std::string> ProceduralMaterial::GetSubstanceProperties() const
{
    std::vector<std::string> names;
    for (const SubstanceInput& input : m_Inputs)
        names.push_back(input.name);
    return names;
}

// Writes the size input in place instead of going through QueueValue: the value is not clamped,
// the input is not flagged as changed and nothing is queued.
void ProceduralMaterial::SetSize(int width, int height)
{
    Mutex::AutoLock lock(GetInputMutex());
    m_Width = width;
    m_Height = height;
    if (SubstanceInput* size = FindSubstanceInput(kOutputSizeInput))
    {
        size->value.scalar[0] = float(width);
        size->value.scalar[1] = float(height);
    }
}

void ProceduralMaterial::ClampSubstanceInputValues(const SubstanceInput& input, SubstanceValue& value)
{
    // An enum with items ignores the clamp range. A value that matches an item is kept; any other
    // becomes the first item's value, so with items 10, 20 and 30 a 25 turns into 10.
    if (input.type == kSubstanceInputEnum && !input.enumValues.empty())
    {
        const int current = int(value.scalar[0]);
        for (const SubstanceEnumItem& item : input.enumValues)
            if (item.value == current)
                return;
        value.scalar[0] = float(input.enumValues[0].value);
        return;
    }
    const bool integer = IsSubstanceIntegerType(input.internalType);
    for (float& v : value.scalar)
    {
        if ((input.flags & kSubstanceInputClamped) != 0)
        {
            if (integer)
            {
                // Rounding comes before the range check, and the bounds are truncated as well, so
                // the result is a whole number inside them. With a range of 1.5 to 8.9, 2.6
                // becomes trunc(3.1) = 3, while 9.7 becomes 10 and is then cut to 8.
                float n = std::trunc(v + 0.5f);
                const float lowest = std::trunc(input.minimum), highest = std::trunc(input.maximum);
                n = n < lowest ? lowest : std::min(n, highest);
                v = n;
            }
            else
                v = input.minimum > v ? input.minimum : std::min(input.maximum, v);
        }
        else if (integer)
            v = std::trunc(v + 0.5f);
    }
}

void ProceduralMaterial::Callback_SetSubstanceInput(const std::string& name, SubstanceValue& value)
{
    Mutex::AutoLock lock(GetInputMutex());
    SubstanceInput* input = FindSubstanceInput(name);
    if (input == nullptr)
        return;
    // Clamping comes before the comparison below, so a value that clamps to what is already stored
    // does not count as a change. With a maximum of 1 and 1 stored, setting 5 leaves the input
    // unflagged.
    ClampSubstanceInputValues(*input, value);
    bool stored = false;
    if (input->type == kSubstanceInputTexture)
    {
        // Textures are stored without comparison, so setting the same one again still flags the
        // input as changed.
        input->value.texture = value.texture;
        input->flags |= kSubstanceInputChanged;
        stored = true;
    }
    else
    {
        const size_t bytes = size_t(GetSubstanceComponentCount(input->internalType)) * sizeof(float);
        // The comparison is by bits, so 0.0 and -0.0 count as different. A type with no components
        // stores nothing.
        if (bytes != 0 && memcmp(input->value.scalar, value.scalar, bytes) != 0)
        {
            memcpy(input->value.scalar, value.scalar, bytes);
            input->flags |= kSubstanceInputChanged;
            stored = true;
        }
    }
    // Only the two caching behaviours need to know that the inputs have moved away from the loaded
    // state; Transfer clears this flag.
    if (stored && (m_LoadingBehavior == kProceduralLoadingCache || m_LoadingBehavior == kProceduralLoadingDoNothingAndCache))
        EnableFlag(kProceduralFlagInputsChangedSinceLoad);
    // This depends on the name alone, so the relink happens even when the new value equals the
    // stored one.
    if (IsFlagSet(kProceduralFlagConstSizeAndSeed) && (name == kOutputSizeInput || name == kRandomSeedInput))
    {
        // The size and seed were constants of the link: they become inputs again.
        EnableFlag(kProceduralFlagConstSizeAndSeed, false);
        ReleaseLinkedData();
        for (SubstanceInput& other : m_Inputs)
            other.flags |= kSubstanceInputRepush;
        // Links this material by itself. Materials that shared the old linked data keep it, since
        // ReleaseLinkedData only lowered their count.
        std::vector<ProceduralMaterial*> alone(1, this);
        PackSubstances(alone);
    }
}

// ---------------------------------------------------------------------------
// Budgets and processing

void ProceduralMaterial::SetProceduralMemoryBudget(int budget)
{
    // The sleep budget takes the given level and the work budget the next one up: Tiny gives
    // Medium, Medium gives Heavy, Heavy and NoLimit give NoLimit. None and unknown values give
    // Tiny.
    m_SleepBudget = budget;
    switch (budget)
    {
        case kProceduralCacheTiny: m_WorkBudget = kProceduralCacheMedium; break;
        case kProceduralCacheMedium: m_WorkBudget = kProceduralCacheHeavy; break;
        case kProceduralCacheHeavy: case kProceduralCacheNoLimit: m_WorkBudget = kProceduralCacheNoLimit; break;
        default: m_WorkBudget = kProceduralCacheTiny; break;
    }
}

bool ProceduralMaterial::IsProcessing() const
{
    SubstanceSystem* system = System();
    return system != nullptr && system->IsSubstanceProcessing(this);
}

void ProceduralMaterial::SetProceduralProcessorUsage(int usage)
{
    if (SubstanceSystem* system = System())
        system->SetProcessorUsage(usage);
}

int ProceduralMaterial::GetProceduralProcessorUsage()
{
    SubstanceSystem* system = System();
    return system != nullptr ? system->GetProcessorUsage() : 1;
}

void ProceduralMaterial::StopProcessing(bool wait)
{
    SubstanceSystem* system = System();
    if (system == nullptr)
        return;
    // The queue belongs to the whole system, so this affects all materials. Emptying it first
    // means that the optional wait covers only work that cannot be withdrawn any more.
    system->ClearProcessingQueue();
    // The cast selects the overload that waits for everything; a bare null pointer could also
    // match the one that takes a material.
    if (wait)
        system->WaitFinished(static_cast<LoadProgress*>(nullptr));
}

// ---------------------------------------------------------------------------
// Rebuilding

void ProceduralMaterial::RebuildTextures()
{
    // Until this has run, a clone's texture list still names the textures of the material it was
    // copied from, so generating first would write into those.
    if (IsFlagSet(kProceduralFlagCloneNeedsTextures))
        RebuildClone();
    if (IsWorldPlaying() && m_LoadingBehavior == kProceduralLoadingBakeAndDiscard)
        return;
    if (SubstanceSystem* system = System())
    {
        // The worker reads the held pixels rather than the textures, so they must be captured
        // before the material can be picked up from the queue.
        HoldTextureInputs();
        system->QueueSubstance(this);
    }
}

void ProceduralMaterial::RebuildTexturesImmediately()
{
    RebuildTextures();
    if (SubstanceSystem* system = System())
        system->WaitFinished(this);
}

void ProceduralMaterial::RebuildClone()
{
    // Cleared first so that the textures are cloned once, however often RebuildTextures is called.
    EnableFlag(kProceduralFlagCloneNeedsTextures, false);
    if (IsWorldPlaying() && m_LoadingBehavior == kProceduralLoadingBakeAndDiscard)
        return;
    for (PPtr<ProceduralTexture>& entry : m_Textures)
    {
        ProceduralTexture* source = entry;
        // A missing source stays null in the list, and AwakeDependencies below then marks the
        // material broken.
        ProceduralTexture* clone = source != nullptr ? source->Clone(this) : nullptr;
        entry = clone;
    }
    for (SubstanceInput& input : m_Inputs)
        input.flags |= kSubstanceInputRepush;
    // The raw pointers in m_PingedTextures still refer to the source's textures; this resolves
    // them again to the new clones and makes this material their owner.
    AwakeDependencies();
    // These two behaviours do not generate on load, so the explicit request is recorded in a flag.
    if (m_LoadingBehavior == kProceduralLoadingDoNothing || m_LoadingBehavior == kProceduralLoadingDoNothingAndCache)
        EnableFlag(kProceduralFlagGenerationRequested);
}

void ProceduralMaterial::ReloadAll(bool unload, bool load)
{
    std::vector<Object*> materials;
    Object::FindObjectsOfType(GetClassIDStatic(), &materials);
    SubstanceSystem* system = System();
    if (materials.empty() || system == nullptr)
        return;
    // The worker has to be idle before any texture is invalidated or taken off the graphics
    // device.
    system->WaitFinished(static_cast<LoadProgress*>(nullptr));
    for (Object* object : materials)
    {
        ProceduralMaterial& material = *static_cast<ProceduralMaterial*>(object);
        // With unload set, a single texture that is neither baked nor generated cancels the
        // rebuild of its whole material, though its other textures are still unloaded. Null
        // entries have no say.
        bool rebuild = load;
        if (unload)
            for (ProceduralTexture* texture : material.m_PingedTextures)
            {
                if (texture == nullptr)
                    continue;
                if (texture->GetUploadState() == kProceduralUploadBaked || texture->GetUploadState() == kProceduralUploadGenerated)
                {
                    texture->Invalidate();
                    texture->UnloadFromGfxDevice(false);
                }
                else
                    rebuild = false;
            }
        if (!rebuild)
            continue;
        // Baked-and-discarded materials are not regenerated; their textures are uploaded again
        // instead.
        if (material.m_LoadingBehavior == kProceduralLoadingBakeAndDiscard)
        {
            for (ProceduralTexture* texture : material.m_PingedTextures)
                if (texture != nullptr)
                    texture->UploadToGfxDevice();
        }
        else
            material.RebuildTextures();
    }
    system->WaitFinished(static_cast<LoadProgress*>(nullptr));
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate < 1)
        return;
    // The rate is in milliseconds. At the default of 42, with the last update at 1.0 s, the next
    // one runs once time passes 1.042 s. A time earlier than the last one updates at once, so a
    // restarted clock does not stall the animation.
    if (!(time < m_LastAnimationTime || time > m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f))
        return;
    m_LastAnimationTime = time;
    // A material without this input ignores the set, but the rebuild below is still queued.
    SetSubstanceVector(kTimeInput, Vector4f(time, 0, 0, 0));
    RebuildTextures();
}

// ---------------------------------------------------------------------------
// Life cycle

void ProceduralMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Order matters: FixAlphaSourceUIDs walks the texture pointers that AwakeDependencies fills
    // in. The do-nothing behaviours skip generation but are still announced to the system.
    Super::AwakeFromLoad(mode);
    AwakeDependencies();
    FixAlphaSourceUIDs();
    SubstanceSystem* system = System();
    if (system == nullptr)
        return;
    if (m_LoadingBehavior != kProceduralLoadingDoNothing && m_LoadingBehavior != kProceduralLoadingDoNothingAndCache)
    {
        HoldTextureInputs();
        system->QueueSubstance(this);
    }
    system->NotifySubstanceCreation(this);
}

void ProceduralMaterial::AwakeDependencies()
{
    if (m_Textures.empty())
    {
        EnableFlag(kProceduralFlagBroken);
        return;
    }
    Object* package = Object::IDToPointer(m_SubstancePackage.GetInstanceID());
    // A reference with a nonzero ID but no object found gets a second try through the reference's
    // own conversion before the package counts as missing.
    if (package == nullptr && m_SubstancePackage.GetInstanceID() != 0)
        package = static_cast<SubstanceArchive*>(m_SubstancePackage);
    m_Package = package != nullptr && package->Is<SubstanceArchive>() ? static_cast<SubstanceArchive*>(package) : nullptr;
    if (m_Package == nullptr)
    {
        m_SubstancePackage = static_cast<SubstanceArchive*>(nullptr);
        // Textures that are baked and discarded need no package, so only the other behaviours are
        // broken without one.
        if (m_LoadingBehavior != kProceduralLoadingBakeAndDiscard)
        {
            EnableFlag(kProceduralFlagBroken);
            return;
        }
    }
    size_t imageInput = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        if (input.internalType != 5)
            continue;
        // This method runs on load, on cloning and again when a clone gets its textures, so
        // existing records are reused and only missing ones are added.
        if (imageInput >= m_TextureInputs.size())
        {
            ProceduralTextureInput record;
            // If the allocation fails, the record is still added with a null descriptor, which
            // keeps record positions in step with the image inputs.
            record.descriptor = static_cast<SubstanceTextureInput_*>(ORLIM_MALLOC_ALIGNED(kMemSubstance, sizeof(SubstanceTextureInput_), 16));
            if (record.descriptor != nullptr)
                memset(record.descriptor, 0, sizeof(SubstanceTextureInput_));
            m_TextureInputs.push_back(record);
        }
        Object* texture = Object::IDToPointer(input.value.texture.GetInstanceID());
        if (texture != nullptr && texture->Is<Texture2D>())
        {
            m_TextureInputs[imageInput].texture = static_cast<Texture2D*>(texture);
            m_TextureInputs[imageInput].heldTextureID = texture->GetInstanceID();
        }
        else
        {
            m_TextureInputs[imageInput].texture = nullptr;
            m_TextureInputs[imageInput].heldTextureID = 0;
            // A reference that does not lead to a Texture2D is dropped from the input too, so that
            // input and record agree.
            input.value.texture = static_cast<Texture2D*>(nullptr);
        }
        ++imageInput;
    }
    // Sized in advance and filled with null: the early return below leaves the remaining entries
    // null, which is why code that walks this list tests each pointer.
    m_PingedTextures.assign(m_Textures.size(), nullptr);
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        Object* object = static_cast<ProceduralTexture*>(m_Textures[i]);
        if (object == nullptr || !object->Is<ProceduralTexture>())
        {
            m_Textures[i] = static_cast<ProceduralTexture*>(nullptr);
            EnableFlag(kProceduralFlagBroken);
            return;
        }
        ProceduralTexture* texture = static_cast<ProceduralTexture*>(object);
        m_PingedTextures[i] = texture;
        texture->SetOwner(this);
    }
}

void ProceduralMaterial::FixAlphaSourceUIDs()
{
    for (ProceduralTexture* texture : m_PingedTextures)
    {
        // Upper 32 bits that are already set mean the UID is complete, so running this again
        // changes nothing.
        if (texture == nullptr || texture->GetAlphaSource() == 0 || (texture->GetAlphaSourceUID() >> 32) != 0)
            continue;
        for (ProceduralTexture* source : m_PingedTextures)
            if (source != nullptr && source->GetType() == texture->GetAlphaSource())
            {
                // The upper half comes from the texture whose type matches the alpha source, the
                // lower half stays. A source UID of 0x0000000500000002 and a stored 0x3 give
                // 0x0000000500000003.
                const uint64_t upper = source->GetSubstanceTextureUID() & 0xFFFFFFFF00000000ull;
                texture->SetAlphaSourceUID(upper | (texture->GetAlphaSourceUID() & 0xFFFFFFFFull));
                break;
            }
    }
}

ProceduralMaterial* ProceduralMaterial::Clone()
{
    ProceduralMaterial* clone =
        static_cast<ProceduralMaterial*>(Object::Produce(GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (clone == nullptr)
        return nullptr;
    clone->Reset();
    clone->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    clone->m_SubstancePackage = m_SubstancePackage;
    clone->m_Package = m_Package;
    clone->m_PrototypeName = m_PrototypeName;
    clone->m_Width = m_Width;
    clone->m_Height = m_Height;
    clone->m_Textures = m_Textures;
    clone->m_AnimationUpdateRate = m_AnimationUpdateRate;
    clone->m_Inputs = m_Inputs;
    clone->m_LoadingBehavior = m_LoadingBehavior;
    // Replaces the whole flag word, which also drops the broken bit that AwakeFromLoad set while
    // the clone had no textures. Source flags of 0x24 become 0x04 once the three bits are masked
    // out, then 0x8C. Constant size and seed is left off because the clone does not share the
    // source's linked data.
    clone->SetFlags((GetFlags() & ~unsigned(kProceduralFlagCloneNeedsTextures | kProceduralFlagConstSizeAndSeed | kProceduralFlagClone)) |
                    kProceduralFlagCloneNeedsTextures | kProceduralFlagClone);
    // Runs a second time because the inputs, textures and package were copied after AwakeFromLoad.
    // The textures are still the source's until RebuildClone replaces them.
    clone->AwakeDependencies();
    return clone;
}

ProceduralTexture* ProceduralMaterial::GetGeneratedTexture(const std::string& name)
{
    for (PPtr<ProceduralTexture>& entry : m_Textures)
    {
        ProceduralTexture* texture = entry;
        if (texture != nullptr && name == texture->GetName())
            return texture;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Stored form

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Up to version 2 a single number was stored for both dimensions, so a stored 10 gives a width
    // and a height of 10.
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        int maximumSize = m_Width;
        transfer.Transfer(maximumSize, "m_MaximumSize");
        m_Width = m_Height = maximumSize;
    }
    else
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
    }
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    // Data stored before the field existed always generated mipmaps.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (!transfer.DidReadLastProperty())
            m_GenerateMipmaps = true;
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");
    // The flags are atomic, so they pass through a plain local copy.
    unsigned flags = GetFlags();
    transfer.Transfer(flags, "m_Flags");
    if constexpr (TransferFunction::IsReading())
    {
        // An old flag word holds the loading behaviour; a stored behaviour replaces it.
        if ((flags & kProceduralFlagLoadingBehaviorFromFlags) != 0)
        {
            // The mask is the single bit 0x1, so the behaviour taken from old flags is 1,
            // generate: a stored 0x5 gives behaviour 1 and leaves flags 0x4. This has to precede
            // the transfer of m_LoadingBehavior for a stored behaviour to win.
            m_LoadingBehavior = int(flags & kProceduralFlagLoadingBehaviorFromFlags);
            flags &= ~unsigned(kProceduralFlagLoadingBehaviorFromFlags);
        }
        SetFlags(flags);
    }
    transfer.Transfer(m_LoadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Inputs, "m_Inputs");
    transfer.Transfer(m_PrototypeName, "m_PrototypeName");
    transfer.Align();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Hash, "m_Hash");
    // Data without a prototype name falls back to the material's own name. Clone copies the
    // prototype name, so clones keep the name of the material they came from.
    if (m_PrototypeName.empty())
        m_PrototypeName = GetName();
    EnableFlag(kProceduralFlagInputsChangedSinceLoad, false);
}

// Transfer is a template whose body is in this source file, so its instantiations have to be made
// here too.
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ProceduralMaterial)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(ProceduralMaterial)
