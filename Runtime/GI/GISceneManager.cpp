/*
 * Keeps the list of attached GI clients and passes engine events on to them in processing order.
 * Play mode and the player loop enter through free functions that look up the global manager,
 * while scene loads and clearing also come through the engine interface. Events and the frame
 * update first refresh the workflow mode and stop if it excludes realtime GI. The frame update
 * then runs four phases over the active clients, comparing the scene's lights and environment with
 * the state stored in each client. Clients are borrowed pointers: the manager never deletes them,
 * so each must be detached before it is destroyed.
 */
#include "Runtime/GI/GISceneManager.h"

#include <algorithm>
#include "Runtime/Camera/Light.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GI/EnvironmentLighting.h"
#include "Runtime/GI/LightConversion.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Utilities/PathNameUtility.h"

GISceneManager* gGISceneManager = nullptr;
const char* const GISceneManager::kPlayerDataFolder = "GI";

namespace
{
    const int kWorkflowWithoutRealtimeGI = 2;

    void ForwardEnterPlayMode()
    {
        if (gGISceneManager != nullptr)
            gGISceneManager->OnEnterPlayMode();
    }

    void ForwardExitPlayMode()
    {
        if (gGISceneManager != nullptr)
            gGISceneManager->OnLeavePlayMode();
    }

    void ForwardUpdate()
    {
        if (gGISceneManager != nullptr)
            gGISceneManager->Update();
    }

    // Null entries sort last and two nulls compare as equal, which keeps this a valid ordering for
    // std::sort. Clients with the same order value have no guaranteed sequence among themselves.
    bool SortByProcessingOrder(const GISceneManagerClient* a, const GISceneManagerClient* b)
    {
        if (a == nullptr || b == nullptr)
            return a != nullptr;
        return a->GetClientProcessingOrder() < b->GetClientProcessingOrder();
    }
}

GISceneManagerClient::GISceneManagerClient() : m_Lights(kMemGI)
{
}

GISceneManagerClient::~GISceneManagerClient()
{
    m_Lights.clear();
}

// Brings m_Lights up to date with the changes. That list is what the next frame compares against,
// so an override that leaves it alone is handed the same changes again.
void GISceneManagerClient::UpdateLights(JobArray<LightData, LightData>& jobs, int)
{
    ApplyJobArray(jobs, m_Lights);
}

// Forgets what was already delivered, so the next update compares the scene with an empty light
// list and a default environment hash.
void GISceneManagerClient::Clear()
{
    m_Lights.clear();
    m_EnvironmentHash = Hash128();
}

Hash128 GISceneManagerClient::ComputeHashForEnvironmentLighting() const
{
    return ComputeEnvironmentLightingHash();
}

GISceneManager::GISceneManager() : m_Clients(kMemGI), m_GIWorkflowMode(LightmapSettings::kGIWorkflowIterative)
{
}

GISceneManager::~GISceneManager()
{
}

// The forwarders read the global when they are called, not when they are registered, so
// registering them before it is set does no harm.
void GISceneManager::InitializeClass()
{
    GISceneManager* manager = ORLIM_NEW(GISceneManager, kMemGI)();
    GlobalCallbacks::Get().enterPlayModePostStart.Register(&ForwardEnterPlayMode);
    GlobalCallbacks::Get().exitPlayMode.Register(&ForwardExitPlayMode);
    gPlayerLoopCallbacks.GISceneManagerUpdate = &ForwardUpdate;
    gGISceneManager = manager;
    SetIGISceneManager(manager);
}

void GISceneManager::CleanupClass()
{
    // The interface pointer is withdrawn before the manager is deleted, so nothing can fetch a
    // dangling one through it.
    SetIGISceneManager(nullptr);
    ORLIM_DELETE(gGISceneManager, kMemGI);
}

std::string GetSceneGIDataFolder(const std::string& scenePath)
{
    // The extension is dropped, so scenes in one directory that differ only by extension share a
    // folder.
    const std::string name = DeletePathNameExtension(GetLastPathNameComponent(scenePath));
    return AppendPathName(AppendPathName(DeleteLastPathNameComponent(scenePath), GISceneManager::kPlayerDataFolder), name);
}

bool GISceneManager::IsAvailable()
{
    return gGISceneManager != nullptr;
}

GISceneManager* GISceneManager::Get()
{
    return gGISceneManager;
}

// Sorts again after each attach so that every loop over the list follows processing order. A
// client attached twice is called twice.
void GISceneManager::AttachRuntime(GISceneManagerClient* client)
{
    m_Clients.push_back(client);
    std::sort(m_Clients.begin(), m_Clients.end(), &SortByProcessingOrder);
}

// Removes the first match only and ignores a client that is not attached; the erase keeps the
// remaining order.
void GISceneManager::DetachRuntime(GISceneManagerClient* client)
{
    GISceneManagerClient** found = std::find(m_Clients.begin(), m_Clients.end(), client);
    if (found != m_Clients.end())
        m_Clients.erase(found);
}

// Without lightmap settings the last known mode stays in force, which at the start is the
// iterative one set by the constructor.
bool GISceneManager::RefreshWorkflowMode()
{
    if (const LightmapSettings* settings = GetLightmapSettingsPtr())
        m_GIWorkflowMode = settings->GetGIWorkflowMode();
    return m_GIWorkflowMode != kWorkflowWithoutRealtimeGI;
}

void GISceneManager::ManageGIWorkflowMode()
{
    RefreshWorkflowMode();
}

// Reaches inactive clients as well; only the workflow mode can hold the event back.
void GISceneManager::SceneLoadedRuntime(const std::string& scenePath)
{
    if (!RefreshWorkflowMode())
        return;
    for (size_t i = 0; i < m_Clients.size(); ++i)
        m_Clients[i]->SceneLoadedRuntime(scenePath);
}

void GISceneManager::OnEnterPlayMode()
{
    if (RefreshWorkflowMode())
        for (size_t i = 0; i < m_Clients.size(); ++i)
            m_Clients[i]->OnEnterPlayMode();
}

void GISceneManager::OnLeavePlayMode()
{
    if (RefreshWorkflowMode())
        for (size_t i = 0; i < m_Clients.size(); ++i)
            m_Clients[i]->OnLeavePlayMode();
}

void GISceneManager::SceneLoadedEditor()
{
    if (RefreshWorkflowMode())
        for (size_t i = 0; i < m_Clients.size(); ++i)
            m_Clients[i]->SceneLoadedEditor();
}

// Clears the output first, which lets Update reuse one array for all phases, and keeps the
// processing order.
void GISceneManager::ClientsWithFlag(const dynamic_array<GISceneManagerClient*>& active, int flag, dynamic_array<GISceneManagerClient*>& out)
{
    out.clear();
    for (GISceneManagerClient* client : active)
        if ((client->GetCallbackFlags() & flag) != 0)
            out.push_back(client);
}

void GISceneManager::Update()
{
    if (!RefreshWorkflowMode())
        return;
    // Activity is sampled once here, so a client that changes it during a phase is still treated
    // the same way until the next frame. The callback flags, in contrast, are read again before
    // each phase.
    dynamic_array<GISceneManagerClient*> active(kMemTempAlloc);
    for (GISceneManagerClient* client : m_Clients)
        if (client->GetActive())
            active.push_back(client);
    if (active.empty())
        return;
    dynamic_array<GISceneManagerClient*> step(kMemTempAlloc);
    // Each phase finishes for all its clients before the next begins. A client with flags 0x28
    // takes part in PreUpdate (0x20) and UpdateLights (0x08) and is left out of the other two.
    ClientsWithFlag(active, GISceneManagerClient::kPreUpdate, step);
    gi::PreUpdate(step);
    ClientsWithFlag(active, GISceneManagerClient::kUpdateLights, step);
    gi::UpdateLights(step);
    ClientsWithFlag(active, GISceneManagerClient::kUpdateEnvironment, step);
    gi::UpdateEnvironmentLighting(step);
    ClientsWithFlag(active, GISceneManagerClient::kPostUpdate, step);
    gi::PostUpdate(step);
}

// Not tied to the workflow mode or to activity, so stored state can be dropped even while realtime
// GI is off.
void GISceneManager::Clear()
{
    for (size_t i = 0; i < m_Clients.size(); ++i)
        m_Clients[i]->Clear();
}

void GISceneManager::Cancel()
{
    for (size_t i = 0; i < m_Clients.size(); ++i)
        m_Clients[i]->Cancel();
}

void GISceneManager::ClearIsDone()
{
    for (size_t i = 0; i < m_Clients.size(); ++i)
        m_Clients[i]->ClearIsDone();
}

// Inactive clients cannot hold this up, and with no clients the answer is true.
bool GISceneManager::IsDone() const
{
    for (const GISceneManagerClient* client : m_Clients)
        if (client->GetActive() && !client->IsDone())
            return false;
    return true;
}

// A type of 1 sticks once found; otherwise the last active client with a type decides. Types 0, 1,
// 0 give 1, and -1 remains when no active client has one.
int GISceneManager::GetCurrentLightmapType() const
{
    int type = -1;
    for (const GISceneManagerClient* client : m_Clients)
    {
        const int clientType = client->GetLightmapType();
        if (clientType != -1 && type != 1 && client->GetActive())
            type = clientType;
    }
    return type;
}

namespace gi
{
    void PreUpdate(const dynamic_array<GISceneManagerClient*>& clients)
    {
        for (GISceneManagerClient* client : clients)
            client->PreUpdate();
    }

    void UpdateLights(const dynamic_array<GISceneManagerClient*>& clients)
    {
        for (GISceneManagerClient* client : clients)
        {
            // Lights are gathered anew for each client because the type filter may differ between
            // them.
            dynamic_array<Light*> lights(kMemTempAlloc);
            ExtractLights(lights, Light::Lightmapping(client->GetLightsTypeFilter()));
            SortedHashArray<LightData> wanted(kMemTempAlloc);
            for (Light* light : lights)
                wanted.push_back({ComputeHashForLight(*light), light->GetInstanceID()});
            JobArray<LightData, LightData> jobs(kMemTempAlloc);
            if (CompareHashes(client->GetLights(), wanted, jobs) > 0)
            {
                wanted.sort();
                // The count is the size of the whole wanted list, not the number of changes.
                client->UpdateLights(jobs, int(wanted.size()));
            }
        }
    }

    void UpdateEnvironmentLighting(const dynamic_array<GISceneManagerClient*>& clients)
    {
        for (GISceneManagerClient* client : clients)
        {
            const Hash128 hash = client->ComputeHashForEnvironmentLighting();
            // The default handler stores the hash it receives, which is what stops the call from
            // repeating each frame.
            if (hash != client->GetEnvironmentHash())
                client->UpdateEnvironmentLighting(hash);
        }
    }

    void PostUpdate(const dynamic_array<GISceneManagerClient*>& clients)
    {
        for (GISceneManagerClient* client : clients)
            client->PostUpdate();
    }
}
