#pragma once

// A material whose textures the procedural-texture kit generates from a package graph.
// It stores every input's description and value, its output textures, a loading
// behaviour, flags and budgets; the generation pass runs on the procedural system's
// worker (ProceduralMaterialGeneration.cpp), linking in ProceduralMaterialLinking.cpp,
// the disk cache in ProceduralMaterialCache.cpp and presets in ProceduralMaterialPreset.cpp.

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Graphics/Substance/SubstanceInput.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Hash128.h"

class Image;
class ProceduralTexture;
class SubstanceArchive;
struct SubstanceHandle;
struct SubstanceTexture_;
struct SubstanceTextureInput_;
const char* PPtrClassName(const ProceduralTexture*);
const char* PPtrClassName(const SubstanceArchive*);

enum ProceduralMaterialFlags
{
    kProceduralFlagLoadingBehaviorFromFlags = 0x1,
    kProceduralFlagAnimated = 0x4,
    kProceduralFlagCloneNeedsTextures = 0x8,
    kProceduralFlagConstSizeAndSeed = 0x20,
    kProceduralFlagGenerationRequested = 0x40,
    kProceduralFlagClone = 0x80,
    kProceduralFlagBroken = 0x800,
    kProceduralFlagReadable = 0x1000,
    kProceduralFlagReleaseAfterCompute = 0x2000,
    kProceduralFlagDestructionNotified = 0x4000,
    kProceduralFlagCacheWritten = 0x8000,
    kProceduralFlagInputsChangedSinceLoad = 0x10000,
};

enum ProceduralLoadingBehavior
{
    kProceduralLoadingDoNothing = 0,
    kProceduralLoadingGenerate = 1,
    kProceduralLoadingBakeAndKeep = 2,
    kProceduralLoadingBakeAndDiscard = 3,
    kProceduralLoadingCache = 4,
    kProceduralLoadingDoNothingAndCache = 5,
};

// Linked data shared by the materials linked together.
struct SubstanceLinkedData
{
    unsigned char* data;
    SubstanceHandle* handle;
    int referenceCount;
    // False when `data` is the linked data a package stores for a clone.
    bool ownsData;
};

// One per image input, in input order.
class SharedTextureData;

struct ProceduralTextureInput
{
    Texture2D* texture = nullptr;
    // What the generation thread reads instead of the texture, which the running scene may
    // destroy or change meanwhile: its pixel block as it was when the computation was queued,
    // with the sizes to expand it at. Swapped under the input mutex on the main thread.
    SharedTextureData* heldPixels = nullptr;
    int heldTextureID = 0;
    int heldGLWidth = 0;
    int heldGLHeight = 0;
    int heldMipCount = 0;
    Image* image = nullptr;
    SubstanceTextureInput_* descriptor = nullptr;
    void* wideBuffer = nullptr;
};

typedef std::map<ProceduralTexture*, SubstanceTexture_> SubstanceResults;
typedef std::set<unsigned> SubstanceUIDSet;

class ProceduralMaterial : public Orlim::Material
{
    ORLIM_DECLARE_OBJECT_CLASS(ProceduralMaterial, Orlim::Material, 185)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    ProceduralMaterial(MemLabelId label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;
    void ThreadedCleanup();
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override {}

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Inputs by name; an unknown name changes nothing and reads as zero.
    bool HasSubstanceProperty(const std::string& name) const;
    float GetSubstanceFloat(const std::string& name) const;
    Vector4f GetSubstanceVector(const std::string& name) const;
    ColorRGBAf GetSubstanceColor(const std::string& name) const;
    bool GetSubstanceBoolean(const std::string& name) const;
    int GetSubstanceEnum(const std::string& name) const;
    Texture2D* GetSubstanceTexture(const std::string& name) const;
    void SetSubstanceVector(const std::string& name, const Vector4f& value);
    void SetSubstanceFloat(const std::string& name, float value);
    void SetSubstanceBoolean(const std::string& name, bool value);
    void SetSubstanceColor(const std::string& name, const ColorRGBAf& color);
    void SetSubstanceEnum(const std::string& name, int index);
    void SetSubstanceTexture(const std::string& name, Texture2D* texture);
    bool IsSubstancePropertyCached(const std::string& name) const;
    void CacheSubstanceProperty(const std::string& name, bool cached);
    void ClearCache();
    std::vector<std::string> GetSubstanceProperties() const;
    SubstanceInput* FindSubstanceInput(const std::string& name);
    const SubstanceInput* FindSubstanceInput(const std::string& name) const;
    void SetSize(int width, int height);

    // Applies a value on the worker or at once; clamps it first.
    void Callback_SetSubstanceInput(const std::string& name, SubstanceValue& value);
    static void ClampSubstanceInputValues(const SubstanceInput& input, SubstanceValue& value);

    // Budgets and processing.
    void SetProceduralMemoryBudget(int budget);
    int GetProceduralMemoryBudget() const { return m_WorkBudget; }
    void SetProceduralMemoryWorkBudget(int budget) { m_WorkBudget = budget; }
    int GetProceduralMemoryWorkBudget() const { return m_WorkBudget; }
    void SetProceduralMemorySleepBudget(int budget) { m_SleepBudget = budget; }
    int GetProceduralMemorySleepBudget() const { return m_SleepBudget; }
    bool IsProcessing() const;
    static void SetProceduralProcessorUsage(int usage);
    static int GetProceduralProcessorUsage();
    static void StopProcessing(bool wait);
    static bool IsSubstanceSupported() { return true; }
    SubstanceHandle* GetSubstanceHandle() const;

    // Rebuilding.
    void RebuildTextures();
    void RebuildTexturesImmediately();
    void RebuildClone();
    static void ReloadAll(bool unload, bool load);
    void UpdateAnimation(float time);
    ProceduralMaterial* Clone();
    void AwakeDependencies();
    void Clean();
    ProceduralTexture* GetGeneratedTexture(const std::string& name);

    // Presets.
    std::string GetPreset() const;
    bool SetPreset(const std::string& text);

    // The generation pass, on the worker.
    bool ProcessTexturesThreaded(SubstanceResults& results);
    void ApplyInputs(bool& changed, bool hintPass, SubstanceUIDSet& altered);
    void ApplyOutputs(bool& changed, bool hintPass, SubstanceUIDSet& altered, const SubstanceUIDSet& cached);
    void ApplyTextureInput(int inputIndex, const SubstanceTextureInput_& requested);
    // On the main thread, before a computation is queued: each image input's pixels as they are now.
    void HoldTextureInputs();
    // The same for the image input at this position alone.
    void HoldTextureInput(size_t position);
    // Tests only: called by the generation thread just before it reads an image input. The
    // main thread sets it while that thread runs.
    static std::atomic<void (*)()> s_BeforeTextureInputReadForTests;
    void ReleaseTextureInputs();

    // Linking.
    static void PackSubstances(std::vector<ProceduralMaterial*>& batch);

    // The disk cache.
    std::string GetCacheFolder() const;
    static std::string GetCacheFilename(const ProceduralTexture& texture);
    bool ReadCachedTexture(std::string& path, SubstanceResults& results, const std::string& folder, ProceduralTexture& texture,
                           bool checkOnly);
    bool WriteCachedTexture(std::string& path, const std::string& folder, ProceduralTexture& texture, const SubstanceTexture_& record);
    bool PreProcess(SubstanceUIDSet& cached);
    void PostProcess(const SubstanceResults& results, const SubstanceUIDSet& cached);
    bool IsCachedDataAvailable();

    // Fields read and written directly.
    // The procedural worker sets and clears its bits while scripts change theirs on the
    // main thread: each change is one atomic step, so neither loses the other's.
    unsigned GetFlags() const { return m_Flags.load(std::memory_order_relaxed); }
    void SetFlags(unsigned flags) { m_Flags.store(flags, std::memory_order_relaxed); }
    bool IsFlagSet(unsigned flag) const { return (GetFlags() & flag) != 0; }
    void EnableFlag(unsigned flag, bool enabled = true)
    {
        if (enabled)
            m_Flags.fetch_or(flag, std::memory_order_relaxed);
        else
            m_Flags.fetch_and(~flag, std::memory_order_relaxed);
    }
    int GetLoadingBehavior() const { return m_LoadingBehavior; }
    void SetLoadingBehavior(int behavior) { m_LoadingBehavior = behavior; }
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int rate) { m_AnimationUpdateRate = rate; }
    int GetLoadGeneration() const { return m_LoadGeneration; }
    const std::string& GetPrototypeName() const { return m_PrototypeName; }
    void SetPrototypeName(const std::string& name) { m_PrototypeName = name; }
    int GetWidth() const { return m_Width; }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    int GetHeight() const { return m_Height; }
    const Hash128& GetHash() const { return m_Hash; }
    void SetHash(const Hash128& hash) { m_Hash = hash; }
    std::vector<SubstanceInput>& GetSubstanceInputs() { return m_Inputs; }
    const std::vector<SubstanceInput>& GetSubstanceInputs() const { return m_Inputs; }
    const std::vector<ProceduralTexture*>& GetPingedTextures() const { return m_PingedTextures; }
    const std::vector<PPtr<ProceduralTexture> >& GetTextures() const { return m_Textures; }
    void AddTexture(ProceduralTexture* texture);
    void SetSubstancePackage(SubstanceArchive* package);
    SubstanceArchive* GetSubstancePackage() const { return m_Package; }
    SubstanceLinkedData* GetLinkedData() const { return m_LinkedData; }
    std::vector<ProceduralTextureInput>& GetTextureInputs() { return m_TextureInputs; }

    static Mutex& GetInputMutex();

private:
    void ReleaseLinkedData();
    void FixAlphaSourceUIDs();
    void QueueValue(SubstanceInput& input, const SubstanceValue& value);

    int m_WorkBudget;
    int m_SleepBudget;
    PPtr<SubstanceArchive> m_SubstancePackage;
    SubstanceArchive* m_Package;
    SubstanceLinkedData* m_LinkedData;
    std::string m_PrototypeName;
    int m_Width;
    int m_Height;
    bool m_GenerateMipmaps;
    std::vector<PPtr<ProceduralTexture> > m_Textures;
    std::vector<ProceduralTexture*> m_PingedTextures;
    std::vector<SubstanceInput> m_Inputs;
    Hash128 m_Hash;
    std::vector<ProceduralTextureInput> m_TextureInputs;
    int m_AnimationUpdateRate;
    float m_LastAnimationTime;
    std::atomic<unsigned> m_Flags;
    int m_LoadingBehavior;
    int m_LoadGeneration;
};
