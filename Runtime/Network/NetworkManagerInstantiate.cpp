// One class, several source files: NetworkManager's instantiation and destruction on every peer are here,
// its other members beside it in NetworkManager*.cpp.

#include "Runtime/Network/NetworkManager.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/NetworkManagerProtocol.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace RakNet;
using namespace NetworkProtocol;

namespace
{
    // Makes and destroys networked objects on the connected peers. Instantiate packs the prefab's
    // GUID, its placement and a fresh view ID for each network view into a payload, sends it as a
    // buffered RPC, and then feeds the same stream to NetworkInstantiateImpl, so the maker's copy
    // is built by the code that remote peers use. RPCNetworkInstantiate checks a remote call
    // before building and relaying it. View IDs are matched to views by position, so all ends must
    // walk the hierarchy in the same order. Destruction goes by view ID: DestroyDelayed acts here
    // and sends the order, and RPCNetworkDestroy carries it out elsewhere.
    const unsigned char kWholeGameObject = 255;

    // The network views of a hierarchy: each game object's components in order, then its children, depth first.
    void CollectNetworkViews(Orlim::GameObject& gameObject, std::vector<NetworkView*>& views)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Orlim::Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component != nullptr && component->Is<NetworkView>())
                views.push_back(static_cast<NetworkView*>(component));
        }
        // Children come after the object's own components, and this order is part of the protocol.
        // With one view on the root and one on each of two children, the result is root, first
        // child, second child, and the payload's IDs are handed out in that order.
        if (Transform* transform = gameObject.QueryComponent<Transform>())
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
                if (Orlim::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    CollectNetworkViews(*child, views);
    }

    // Same walk as CollectNetworkViews, but it keeps instance IDs rather than pointers, so the
    // list stays usable while scripts destroy things.
    void CollectScripts(Orlim::GameObject& gameObject, std::vector<int>& scripts)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (gameObject.GetComponentClassIDAtIndex(i) == ClassID(VezeVezozazuv))
                scripts.push_back(gameObject.GetComponentPtrAtIndex(i)->GetInstanceID());
        if (Transform* transform = gameObject.QueryComponent<Transform>())
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
                if (Orlim::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    CollectScripts(*child, scripts);
    }

    // Every script of the hierarchy that has OnNetworkInstantiate hears of its making. A script
    // may destroy what it is on: each is looked up again by ID before its call.
    void CallOnNetworkInstantiate(Orlim::GameObject& root, int senderPlayer, Time timestamp)
    {
        // The list is complete before the first call, so scripts added to the hierarchy during the
        // calls are not in it.
        std::vector<int> scripts;
        CollectScripts(root, scripts);
        for (int id : scripts)
        {
            VezeVezozazuv* script = dynamic_cast<VezeVezozazuv*>(Object::IDToPointer(id));
            if (script == nullptr)
                continue;
            Orlim::GameObject* owner = script->GetGameObjectPtr();
            // A component without an instance has lost its script. It is logged, and the remaining
            // scripts still get their call.
            if (script->GetInstance() == nullptr)
            {
                if (owner != nullptr)
                    DEBUG_LOG_WITH_MODE(Format("Network instantiated object, %s, has a missing script component attached", owner->GetName()),
                                        kLogError, owner->GetInstanceID());
                continue;
            }
            ScriptingMethodMono method = script->FindMethod("OnNetworkInstantiate");
            if (method.IsNull())
                continue;
            // Only a view on the script's own game object counts, not one on a parent. Without it
            // the method gets a default view ID.
            NetworkView* view = owner != nullptr ? owner->QueryComponent<NetworkView>() : nullptr;
            BitStream noArguments;
            UnpackAndInvokeRPCMethod(*script, method, noArguments, senderPlayer, view != nullptr ? view->GetViewID() : NetworkViewID(),
                                     timestamp, owner);
        }
    }

    // What travels for one instantiation. One Serialize serves both directions, so writer and
    // reader can't drift apart in order. The group must stay first: RPCNetworkInstantiate reads it
    // alone from the start of the stream before it parses the rest.
    struct InstantiatePayload
    {
        uint32_t group = 0;
        OrlimGUID guid;
        // 255 means that the prefab's game object itself was asked for; another value is the index
        // of a component on it, and the matching component of the copy is returned.
        unsigned char componentIndex = kWholeGameObject;
        Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
        Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        std::vector<NetworkViewID> viewIDs;

        // Both directions; false when reading ran out of bits.
        bool Serialize(BitStream& stream, bool reading)
        {
            BitstreamPacker packer(stream, reading);
            packer.Serialize(group);
            for (uint32_t& word : guid.data)
                packer.Serialize(word);
            packer.Serialize(componentIndex);
            packer.Serialize(position, 0.0f);
            packer.Serialize(rotation, 0.0f);
            uint32_t count = uint32_t(viewIDs.size());
            packer.Serialize(count);
            if (reading)
            {
                // The count is outside input: IDs are taken while bits last, never reserved up front.
                viewIDs.clear();
                // A count of a million with bits for two IDs ends at the third read. That failed
                // ID is still appended, so a payload must not be used once Serialize has returned
                // false.
                for (uint32_t i = 0; i < count && packer.HasReadSucceeded(); ++i)
                {
                    NetworkViewID id;
                    packer.Serialize(id);
                    viewIDs.push_back(id);
                }
            }
            else
                for (NetworkViewID& id : viewIDs)
                    packer.Serialize(id);
            return packer.HasReadSucceeded();
        }
    };
}

// Returns what was asked for, the copied game object or the copied component, or null after a
// logged error. The result can also be null because the copy's own scripts destroyed it at once.
Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, uint32_t group)
{
    if (m_PeerType == kDisconnected)
    {
        NetworkError(m_DebugLevel, "Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    Orlim::GameObject* gameObject = dynamic_cast<Orlim::GameObject*>(&prefab);
    Orlim::Component* component = nullptr;
    // For a component, its game object is the prefab to copy, and the component is remembered for
    // the index in the payload.
    if (gameObject == nullptr && (component = dynamic_cast<Orlim::Component*>(&prefab)) != nullptr)
        gameObject = component->GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        NetworkError(m_DebugLevel, "The prefab '%s' reference must be a component or game object.", prefab.GetName());
        return nullptr;
    }
    // Other peers know the prefab only by its GUID, so an object without an entry here could not
    // be named to them.
    const auto asset = m_PrefabToAsset.find(PPtr<Orlim::GameObject>(gameObject));
    if (asset == m_PrefabToAsset.end())
    {
        NetworkError(m_DebugLevel, "The object %s must be a prefab in the project view.", gameObject->GetName());
        return nullptr;
    }

    InstantiatePayload payload;
    payload.group = group;
    payload.guid = asset->second;
    payload.componentIndex = component != nullptr ? (unsigned char)gameObject->GetComponentIndex(component) : kWholeGameObject;
    payload.position = position;
    payload.rotation = rotation;
    std::vector<NetworkView*> views;
    CollectNetworkViews(*gameObject, views);
    // Each call takes new IDs, one for each view: two copies of a prefab with three views use six.
    // The prefab's own views are only counted, not changed.
    for (size_t i = 0; i < views.size(); ++i)
        payload.viewIDs.push_back(AllocateViewID());

    BitStream stream;
    payload.Serialize(stream, false);
    // A prefab without network views is allowed; its call goes out under the unassigned ID.
    const NetworkViewID first = payload.viewIDs.empty() ? NetworkViewID::GetUnassignedViewID() : payload.viewIDs[0];
    // Sent before the local copy is made. RPCs that its scripts send from Awake or
    // OnNetworkInstantiate therefore go out after the call that creates their views on the other
    // peers.
    PerformRPC(kNetworkInstantiateRPCName, kRPCModeAll | kRPCModeBuffered, stream, first, group);
    // The local build must read from the first bit, wherever sending left the read position.
    stream.ResetReadPointer();
    return NetworkInstantiateImpl(stream, m_Peer->GetInternalID(), RakNet::GetTime());
}

// Builds the copy for local and remote calls alike. It reads from the stream's current position,
// so callers rewind first. Null means a damaged payload, an unknown asset, a bad component index,
// a failed copy, or a copy that did not survive its own scripts.
Object* NetworkManager::NetworkInstantiateImpl(BitStream& stream, const SystemAddress& sender, Time timestamp)
{
    InstantiatePayload payload;
    if (!payload.Serialize(stream, true))
    {
        NetworkError(m_DebugLevel, "Network.Instantiate from %s ended early and was ignored.", NetworkAddressText(sender).c_str());
        return nullptr;
    }
    const auto prefabEntry = m_AssetToPrefab.find(payload.guid);
    if (prefabEntry == m_AssetToPrefab.end())
    {
        NetworkError(m_DebugLevel, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    // The stored reference is tested for an ID before it is followed; an unset one ends in the
    // error below.
    Orlim::GameObject* prefab = prefabEntry->second.GetInstanceID() != 0 ? dynamic_cast<Orlim::GameObject*>(&*prefabEntry->second) : nullptr;
    if (prefab == nullptr)
    {
        NetworkError(m_DebugLevel, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* original = prefab;
    if (payload.componentIndex != kWholeGameObject)
    {
        // The index is outside input: a prefab with four components accepts 0 to 3 and refuses 4.
        if (payload.componentIndex >= prefab->GetComponentCount())
        {
            NetworkError(m_DebugLevel, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        original = prefab->GetComponentPtrAtIndex(payload.componentIndex);
    }

    // Gathers the copied objects so that they can be woken later as a group. Copying and waking
    // are separate steps because the view IDs have to be set in between.
    TempRemapTable clones;
    Object* clone = InstantiateObject(*original, payload.position, payload.rotation, clones);
    if (clone == nullptr)
        return nullptr;
    // Copying a component returns the component, so its game object has to be fetched to find the
    // whole copy.
    Orlim::GameObject* cloneObject = dynamic_cast<Orlim::GameObject*>(clone);
    if (cloneObject == nullptr)
        cloneObject = static_cast<Orlim::Component*>(clone)->GetGameObjectPtr();

    std::vector<NetworkView*> views;
    CollectNetworkViews(*cloneObject, views);
    // A mismatch is logged but does not stop the call. With three views and two IDs, the first two
    // views are set and the third gets nothing from the payload.
    if (views.size() != payload.viewIDs.size())
        NetworkError(m_DebugLevel, "Network.Instantiate received non-matching number of view id's as contained in prefab");
    // Must come before the copy is woken, so that Awake already sees the IDs shared with the other
    // peers.
    for (size_t i = 0; i < views.size() && i < payload.viewIDs.size(); ++i)
        views[i]->SetViewID(payload.viewIDs[i]);

    // Awake and OnNetworkInstantiate may destroy the copy at once: it is found again by its ID.
    const int cloneID = clone->GetInstanceID();
    const int cloneObjectID = cloneObject->GetInstanceID();
    AwakeAndActivateClonedObjects(clones);
    // If Awake destroyed the game object, the lookup finds nothing and no script is called.
    if (Orlim::GameObject* awake = dynamic_cast<Orlim::GameObject*>(Object::IDToPointer(cloneObjectID)))
        CallOnNetworkInstantiate(*awake, PlayerOfAddress(sender), timestamp);
    // Looked up by the ID of what was asked for: a component destroyed on a surviving object gives
    // null too.
    return Object::IDToPointer(cloneID);
}

// Takes a remote instantiation through three stages: check, build here, relay. A sender that isn't
// a player, or whose entry has the group's bit off, is ignored; a server also checks the view IDs
// before anything is made.
void NetworkManager::RPCNetworkInstantiate(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    // Rounds bits up to whole bytes, so 13 bits take 2. The last argument makes the stream read
    // the input in place, without a copy.
    BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    uint32_t group = 0;
    const PlayerTable* entry = manager.GetPlayerEntry(parameters->sender);
    // The tests run left to right: the entry is known to exist before its group mask is read.
    if (!stream.Read(group) || entry == nullptr || (entry->mayReceiveGroups & GroupBit(int(group))) == 0)
    {
        NetworkInfo(manager.m_DebugLevel, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // A client may only make objects under view IDs it was given: otherwise it could take over other players' views.
    if (manager.m_PeerType == kServer)
    {
        // This parse only serves the ownership check; NetworkInstantiateImpl parses the stream
        // again. One ID of another player's refuses the whole call, so no half-owned object is
        // made.
        InstantiatePayload payload;
        stream.ResetReadPointer();
        if (!payload.Serialize(stream, true))
        {
            NetworkError(manager.m_DebugLevel, "Network.Instantiate from %s ended early and was ignored.", NetworkAddressText(parameters->sender).c_str());
            return;
        }
        for (const NetworkViewID& id : payload.viewIDs)
            if (manager.GetNetworkViewIDOwner(id) != entry->playerIndex)
            {
                NetworkError(manager.m_DebugLevel, "Network.Instantiate from %s names view ID '%s', which it does not own. Call was ignored.",
                             NetworkAddressText(parameters->sender).c_str(), id.ToString().c_str());
                return;
            }
    }
    // Check, build and relay each read the stream from its first bit, so it is rewound before
    // each.
    stream.ResetReadPointer();
    manager.NetworkInstantiateImpl(stream, parameters->sender, parameters->remoteTimestamp);
    stream.ResetReadPointer();
    // Passed on with the original sender and timestamp rather than this peer's own.
    manager.PeformRPCRelayAll(kNetworkInstantiateRPCName, kRPCModeAll | kRPCModeBuffered, NetworkViewID::GetUnassignedViewID(), group,
                              parameters->remoteTimestamp, parameters->sender, stream);
}

// Destroys the object first and sends the order second, within this call. A client tells only the
// server, which passes the order on; a server tells the others itself. An unknown view ID is
// logged and nothing is sent.
void NetworkManager::DestroyDelayed(const NetworkViewID& viewID)
{
    if (m_DebugLevel > 0)
        LogString(Format("Destroying object with view ID '%s'", viewID.ToString().c_str()));
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        ErrorString("Couldn't destroy object because the associate network view was not found");
        return;
    }
    // Read now because the view goes away with its object on the next line, while the group is
    // still needed for sending.
    const uint32_t group = uint32_t(view->GetGroup());
    DestroyObjectHighLevel(view->GetGameObjectPtr());
    // The stream is a member used again and again, so old bits must go before the ID is written.
    m_Stream.Reset();
    viewID.Write(m_Stream);
    // Player 0 is the server.
    if (m_PeerType == kClient)
        PerformRPCSpecificTarget(kNetworkDestroy, GetPlayerEntry(0), m_Stream, group);
    else if (m_PeerType == kServer)
        BroadcastRPC(kNetworkDestroy, &m_Stream, HIGH_PRIORITY, UNASSIGNED_SYSTEM_ADDRESS, 0, group);
}

// Carries out a destruction ordered by another peer. The checks come first, so a refused order
// neither destroys anything here nor reaches the other clients.
void NetworkManager::RPCNetworkDestroy(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    NetworkViewID viewID;
    const PlayerTable* entry = manager.GetPlayerEntry(parameters->sender);
    if (entry == nullptr || !viewID.Read(stream))
    {
        NetworkError(manager.m_DebugLevel, "Ignored a damaged Network.Destroy from %s", NetworkAddressText(parameters->sender).c_str());
        return;
    }
    // A client destroys only its own objects; a client takes the order only from its server.
    if (manager.m_PeerType == kServer && manager.GetNetworkViewIDOwner(viewID) != entry->playerIndex)
    {
        NetworkError(manager.m_DebugLevel, "Network.Destroy of view ID '%s' from %s, who does not own it. Call was ignored.",
                     viewID.ToString().c_str(), NetworkAddressText(parameters->sender).c_str());
        return;
    }
    if (manager.m_PeerType == kClient && parameters->sender != manager.m_ServerAddress)
        return;
    NetworkLog(manager.m_DebugLevel, "Network destroying view ID '%s'", viewID.ToString().c_str());
    // Stays 0 when the view isn't found. A server still relays the order then, since other peers
    // may have the object.
    uint32_t group = 0;
    if (NetworkView* view = manager.ViewIDToNetworkView(viewID))
    {
        // Taken before the destruction, as in DestroyDelayed, because the relay below needs it.
        group = uint32_t(view->GetGroup());
        DestroyObjectHighLevel(view->GetGameObjectPtr());
    }
    else
        NetworkError(manager.m_DebugLevel, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                     viewID.ToString().c_str());
    if (manager.m_PeerType == kServer)
    {
        stream.ResetReadPointer();
        // The sender destroyed its own copy in DestroyDelayed before it sent the order, so its
        // address goes along with the broadcast.
        manager.BroadcastRPC(kNetworkDestroy, &stream, HIGH_PRIORITY, parameters->sender, 0, group);
    }
}

// A server may clear up after any player, a client only after itself. Each object goes through
// DestroyDelayed, so the other peers are told of each one separately.
void NetworkManager::DestroyPlayerObjects(int player)
{
    if (m_PeerType == kClient && player != m_PlayerID)
    {
        NetworkError(m_DebugLevel, "A client can only destroy his own player objects, %d is a remote player", player);
        return;
    }
    NetworkInfo(m_DebugLevel, "Destroying objects belonging to player %d", player);
    bool destroyed = false;
    // Destroying a view takes it (and maybe others) off the lists: walk a copy and skip what has gone.
    for (const std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
    {
        const std::vector<NetworkView*> views = *list;
        for (NetworkView* view : views)
        {
            // Must come before the view is used: an earlier turn may have deleted it. When a root
            // and its child both carry views of this player, destroying the root takes both, and
            // the child's pointer in the copy is stale.
            if (!IsListed(view))
                continue;
            // Held as a local copy because DestroyDelayed still writes the ID after the view it
            // came from is gone.
            const NetworkViewID viewID = view->GetViewID();
            if (GetNetworkViewIDOwner(viewID) != player)
                continue;
            DestroyDelayed(viewID);
            destroyed = true;
        }
    }
    if (!destroyed)
        LogString(Format("No objects for the given player ID were deleted %d", player));
}
