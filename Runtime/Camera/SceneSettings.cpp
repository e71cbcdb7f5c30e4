/*
 * Owns a scene's baked occlusion data, the tome, together with the lists of objects and portals it
 * refers to. The tome is stored as plain bytes and turned back into a live object on reading or
 * through SetUmbraTome. The renderer scene keeps its own pointer to the bound tome, so
 * MainThreadCleanup and SetUmbraTome make it let go before they free the tome. Every release goes
 * through ReleaseTome, which clears the pointer.
 */
#include "Runtime/Camera/SceneSettings.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Interfaces/IUmbra.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(SceneSettings, false)

SceneSettings::SceneSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode)
    , m_UmbraTome(nullptr)
    , m_PVSObjectsArray(kMemCulling)
    , m_PVSPortalsArray(kMemCulling)
{
}

SceneSettings::~SceneSettings()
{
    ReleaseTome();
}

// May be called repeatedly: the cleared pointer turns a second call into a no-op.
void SceneSettings::ReleaseTome()
{
    if (m_UmbraTome != nullptr)
        if (IUmbra* umbra = GetIUmbra())
            umbra->CleanupUmbraTomeData(m_UmbraTome);
    m_UmbraTome = nullptr;
}

// Replaces the current tome; an empty array just leaves none.
void SceneSettings::LoadTome(const dynamic_array<unsigned char>& bytes)
{
    ReleaseTome();
    if (!bytes.empty())
        if (IUmbra* umbra = GetIUmbra())
            m_UmbraTome = umbra->LoadUmbraTome(bytes.data(), bytes.size());
}

template<class TransferFunction>
void SceneSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remapping pass only needs the object references, and the tome bytes hold none.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
        transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
        return;
    }
    else
    {
        dynamic_array<unsigned char> bytes(kMemCulling);
        if constexpr (TransferFunction::IsWriting())
        {
            IUmbra* umbra = GetIUmbra();
            // Without a tome the size is 0 and an empty array is written, which reads back as no
            // tome.
            const size_t size = umbra != nullptr && m_UmbraTome != nullptr ? umbra->GetTomeSize(m_UmbraTome) : 0;
            if (size != 0)
                bytes.assign(umbra->GetTomeData(m_UmbraTome), umbra->GetTomeData(m_UmbraTome) + size);
        }
        transfer.Transfer(bytes, "m_PVSData");
        // The byte array can have any length, so the stream is realigned before the next field.
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            // Formats that can report a missing property keep the current tome when the data is
            // absent; for the others the read counts as done.
            bool read = true;
            if constexpr (requires { transfer.DidReadLastProperty(); })
                read = transfer.DidReadLastProperty();
            if (read)
                LoadTome(bytes);
        }
        transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
        transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
    }
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(SceneSettings)

void SceneSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Orlim::GetRendererScene().CleanupPVSAndRequestRebuild();
}

void SceneSettings::MainThreadCleanup()
{
    RendererScene& scene = Orlim::GetRendererScene();
    // The scene is disturbed only if it is bound to this very tome, and that must be settled
    // before the release below.
    if (m_UmbraTome != nullptr && scene.GetUmbraTome() == m_UmbraTome)
        scene.CleanupPVSAndRequestRebuild();
    ReleaseTome();
    Super::MainThreadCleanup();
}

void SceneSettings::Cleanup()
{
    ReleaseTome();
}

void SceneSettings::InvalidatePVSOnScene()
{
    Orlim::GetRendererScene().CleanupPVSAndRequestRebuild();
}

void SceneSettings::SetUmbraTome(const PVSObjectsArray& objects, const PVSPortalsArray& portals, const unsigned char* data, int size)
{
    // The scene lets go first, while the old tome still exists. With null data or a size of 0 the
    // lists are stored but no tome is loaded.
    Orlim::GetRendererScene().CleanupPVSAndRequestRebuild();
    ReleaseTome();
    m_PVSObjectsArray.assign(objects.begin(), objects.end());
    m_PVSPortalsArray.assign(portals.begin(), portals.end());
    if (size > 0 && data != nullptr)
        if (IUmbra* umbra = GetIUmbra())
            m_UmbraTome = umbra->LoadUmbraTome(data, size_t(size));
}

SceneSettings& GetSceneSettings()
{
    // Requires the manager to exist; use GetSceneSettingsPtr where it may be null.
    return *GetSceneSettingsPtr();
}

SceneSettings* GetSceneSettingsPtr()
{
    return static_cast<SceneSettings*>(GetManagerFromContext(kSceneSettingsSlot));
}

void RegisterClass_SceneSettings()
{
    RegisterInitializeClassCallback(SceneSettings::kClassID, &SceneSettings::RegisterClass, nullptr, nullptr, nullptr);
}
