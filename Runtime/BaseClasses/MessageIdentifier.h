#pragma once

// Engine messages: named notifications delivered to the components of a game
// object, and through the script behaviour class to script methods of that name.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include "Runtime/BaseClasses/LabelledAllocator.h"

typedef struct _MonoObject MonoObject; // the managed runtime's object handle

// Parameter kinds: what a message carries when it is not an object of a class.
enum MessageParameterKind
{
    kMessageParameterInt = 100000,
    kMessageParameterBool = 100001,
    kMessageParameterFloat = 100002,
    kMessageParameterScriptObject = 100003,
    kMessageParameterCollision = 100004,
    kMessageParameterVelocity = 100005,
    kMessageParameterRootMotion = 100006,
    kMessageParameterCollision2D = 100007,
    kMessageParameterAudioMixerFloat = 100008,
    kMessageParameterAudioMixerBool = 100009,
};

struct MessageIdentifier
{
    enum Options
    {
        kNoOptions = 0,
        kSendToScripts = 1 << 0,           // delivered to a class's catch-all, that is, to scripts
        kExcludeFromMessageTable = 1 << 1, // gets no ID, is never dispatched
        kDontSendToDisabled = 1 << 2,      // not delivered to disabled script behaviours
    };

    MessageIdentifier(const char* name, int options = kNoOptions, int parameterClassID = 0, const char* scriptParameterType = nullptr)
        : messageName(name), scriptParameterType(scriptParameterType), messageID(-1), parameterClassID(parameterClassID), options(options)
    {
    }

    typedef std::list<MessageIdentifier*, LabelledAllocator<MessageIdentifier*, kMemPermanentId> > RegisteredMessages;
    typedef std::map<std::string, MessageIdentifier> SortedMessages;

    static RegisteredMessages& GetRegisteredMessages();
    // Registered identifiers whose exclusion bit equals the argument, by name in byte order;
    // conflicting definitions of one name are reported and the first one stays.
    static SortedMessages GetSortedMessages(bool excludedFromMessageTable);

    static void StaticInitialize(void* userData = nullptr);
    static void StaticDestroy(void* userData = nullptr);

    const char* messageName;
    const char* scriptParameterType;
    int messageID;
    int parameterClassID;
    int options;
};

// The argument of a delivery.
struct MessageData
{
    int type = 0;       // 0, a class ID or a parameter kind
    uint64_t data = 0;  // int, bool, float bits or a pointer
    MonoObject* scriptData = nullptr;

    template<class T> void SetData(T* pointer, int classID) { type = classID; data = reinterpret_cast<uintptr_t>(pointer); }
    template<class T> T* GetDataPointer() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(data)); }
    void SetInt(int value) { type = kMessageParameterInt; data = static_cast<uint32_t>(value); }
    int GetInt() const { return static_cast<int>(static_cast<uint32_t>(data)); }
    void SetBool(bool value) { type = kMessageParameterBool; data = value ? 1 : 0; }
    bool GetBool() const { return data != 0; }
    void SetFloat(float value);
    float GetFloat() const;
};

// The engine messages, in the order they are registered.
#define ORLIM_ENGINE_MESSAGES(ORLIM_MESSAGE) \
    ORLIM_MESSAGE(kEnterTrigger, "OnTriggerEnter", 1, 56, nullptr) \
    ORLIM_MESSAGE(kExitTrigger, "OnTriggerExit", 1, 56, nullptr) \
    ORLIM_MESSAGE(kStayTrigger, "OnTriggerStay", 1, 56, nullptr) \
    ORLIM_MESSAGE(kEnterContact, "OnCollisionEnter", 1, kMessageParameterCollision, nullptr) \
    ORLIM_MESSAGE(kExitContact, "OnCollisionExit", 1, kMessageParameterCollision, nullptr) \
    ORLIM_MESSAGE(kStayContact, "OnCollisionStay", 1, kMessageParameterCollision, nullptr) \
    ORLIM_MESSAGE(kCollisionEnter2D, "OnCollisionEnter2D", 1, kMessageParameterCollision2D, nullptr) \
    ORLIM_MESSAGE(kCollisionExit2D, "OnCollisionExit2D", 1, kMessageParameterCollision2D, nullptr) \
    ORLIM_MESSAGE(kCollisionStay2D, "OnCollisionStay2D", 1, kMessageParameterCollision2D, nullptr) \
    ORLIM_MESSAGE(kTriggerEnter2D, "OnTriggerEnter2D", 1, 53, nullptr) \
    ORLIM_MESSAGE(kTriggerExit2D, "OnTriggerExit2D", 1, 53, nullptr) \
    ORLIM_MESSAGE(kTriggerStay2D, "OnTriggerStay2D", 1, 53, nullptr) \
    ORLIM_MESSAGE(kJointBreak, "OnJointBreak", 1, kMessageParameterFloat, nullptr) \
    ORLIM_MESSAGE(kTransformChanged, "OnTransformChanged", 0, kMessageParameterInt, nullptr) \
    ORLIM_MESSAGE(kBeforeTransformParentChanged, "OnBeforeTransformParentChanged", 1, 0, nullptr) \
    ORLIM_MESSAGE(kTransformParentChanged, "OnTransformParentChanged", 1, 0, nullptr) \
    ORLIM_MESSAGE(kTransformChildrenChanged, "OnTransformChildrenChanged", 1, 0, nullptr) \
    ORLIM_MESSAGE(kParticleCollisionEvent, "OnParticleCollision", 1, 1, nullptr) \
    ORLIM_MESSAGE(kDidModifyValidity, "OnDidModifyMeshValidity", 0, 0, nullptr) \
    ORLIM_MESSAGE(kDidDeleteMesh, "OnDidModifyMeshDelete", 0, 43, nullptr) \
    ORLIM_MESSAGE(kDidModifyBounds, "OnDidModifyMeshBounds", 0, 0, nullptr) \
    ORLIM_MESSAGE(kDidModifyMesh, "OnDidModifyMesh", 0, 0, nullptr) \
    ORLIM_MESSAGE(kLayerChanged, "OnLayersChanged", 0, 0, nullptr) \
    ORLIM_MESSAGE(kDestroyedComponentNotification, "OnDestroyedComponent", 2, 0, nullptr) \
    ORLIM_MESSAGE(kDidAddComponent, "OnDidAddComponent", 0, 2, nullptr) \
    ORLIM_MESSAGE(kDidRemoveComponent, "OnDidRemoveComponent", 0, 2, nullptr) \
    ORLIM_MESSAGE(kBecameVisible, "OnBecameVisible", 1, 0, nullptr) \
    ORLIM_MESSAGE(kBecameInvisible, "OnBecameInvisible", 1, 0, nullptr) \
    ORLIM_MESSAGE(kOnWillRenderObject, "OnWillRenderObject", 5, 0, nullptr) \
    ORLIM_MESSAGE(kPreCull, "OnPreCull", 5, 0, nullptr) \
    ORLIM_MESSAGE(kPostRender, "OnPostRender", 5, 0, nullptr) \
    ORLIM_MESSAGE(kPreRender, "OnPreRender", 5, 0, nullptr) \
    ORLIM_MESSAGE(kControllerColliderHit, "OnControllerColliderHit", 1, kMessageParameterScriptObject, nullptr) \
    ORLIM_MESSAGE(kAnimatorMove, "OnAnimatorMove", 5, 0, nullptr) \
    ORLIM_MESSAGE(kAnimatorMoveBuiltin, "OnAnimatorMoveBuiltin", 0, kMessageParameterRootMotion, nullptr) \
    ORLIM_MESSAGE(kAnimatorIK, "OnAnimatorIK", 5, kMessageParameterInt, nullptr) \
    ORLIM_MESSAGE(kForceRecreateCollider, "ForceRecreateCollider", 0, 0, nullptr) \
    ORLIM_MESSAGE(kServerInitialized, "OnServerInitialized", 1, kMessageParameterInt, "NetworkPlayer") \
    ORLIM_MESSAGE(kPlayerConnected, "OnPlayerConnected", 1, kMessageParameterInt, "NetworkPlayer") \
    ORLIM_MESSAGE(kConnectedToServer, "OnConnectedToServer", 1, 0, nullptr) \
    ORLIM_MESSAGE(kPlayerDisconnected, "OnPlayerDisconnected", 1, kMessageParameterInt, "NetworkPlayer") \
    ORLIM_MESSAGE(kDisconnectedFromServer, "OnDisconnectedFromServer", 1, kMessageParameterInt, "NetworkDisconnection") \
    ORLIM_MESSAGE(kConnectionAttemptFailed, "OnFailedToConnect", 1, kMessageParameterInt, "NetworkConnectionError") \
    ORLIM_MESSAGE(kMasterServerConnectionAttemptFailed, "OnFailedToConnectToMasterServer", 1, kMessageParameterInt, "NetworkConnectionError") \
    ORLIM_MESSAGE(kDisconnectedFromMasterServer, "OnDisconnectedFromMasterServer", 1, kMessageParameterInt, "NetworkDisconnection") \
    ORLIM_MESSAGE(kMasterServerEvent, "OnMasterServerEvent", 1, kMessageParameterInt, "MasterServerEvent") \
    ORLIM_MESSAGE(kSceneWasLoaded, "OnLevelWasLoaded", 1, kMessageParameterInt, nullptr) \
    ORLIM_MESSAGE(kPlayerPause, "OnApplicationPause", 1, kMessageParameterBool, nullptr) \
    ORLIM_MESSAGE(kPlayerFocus, "OnApplicationFocus", 1, kMessageParameterBool, nullptr) \
    ORLIM_MESSAGE(kPlayerQuit, "OnApplicationQuit", 1, 0, nullptr) \
    ORLIM_MESSAGE(kTerrainChanged, "OnTerrainChanged", 1, kMessageParameterInt, "TerrainChangedFlags") \
    ORLIM_MESSAGE(kDidModifyAnimatorController, "OnDidModifyAnimatorController", 0, 0, nullptr) \
    ORLIM_MESSAGE(kDidModifyMotion, "OnDidModifyMotion", 0, 0, nullptr) \
    ORLIM_MESSAGE(kDidVelocityChange, "OnDidVelocityChange", 4, kMessageParameterVelocity, nullptr) \
    ORLIM_MESSAGE(kDidModifyAvatar, "OnDidModifyAvatar", 0, 0, nullptr) \
    ORLIM_MESSAGE(kOnRectTransformRemoved, "OnRectTransformRemoved", 1, 0, nullptr) \
    ORLIM_MESSAGE(kDidModifyAudioMixer, "OnDidModifyAudioMixer", 0, 0, nullptr) \
    ORLIM_MESSAGE(kChangeAudioMixerFloat, "OnChangeAudioMixerFloat", 0, kMessageParameterAudioMixerFloat, nullptr) \
    ORLIM_MESSAGE(kChangeAudioMixerMute, "OnChangeAudioMixerMute", 0, kMessageParameterAudioMixerBool, nullptr) \
    ORLIM_MESSAGE(kChangeAudioMixerSolo, "OnChangeAudioMixerSolo", 0, kMessageParameterAudioMixerBool, nullptr) \
    ORLIM_MESSAGE(kChangeAudioMixerBypassGroupEffects, "OnChangeAudioMixerBypassGroupEffects", 0, kMessageParameterAudioMixerBool, nullptr) \
    ORLIM_MESSAGE(kChangeAudioMixerBypassSingleEffect, "OnChangeAudioMixerBypassSingleEffect", 0, kMessageParameterAudioMixerBool, nullptr) \
    ORLIM_MESSAGE(kOnRectTransformDimensionsChange, "OnRectTransformDimensionsChange", 1, 0, nullptr) \
    ORLIM_MESSAGE(kMovieEvent, "OnMovieEvent", 1, kMessageParameterInt, nullptr) \
    ORLIM_MESSAGE(kCanvasGroupChanged, "OnCanvasGroupChanged", 1, 0, nullptr) \
    ORLIM_MESSAGE(kCanvasHierarchyChanged, "OnCanvasHierarchyChanged", 1, 0, nullptr)

#define ORLIM_DECLARE_MESSAGE(identifier, name, options, parameter, scriptType) extern MessageIdentifier identifier;
ORLIM_ENGINE_MESSAGES(ORLIM_DECLARE_MESSAGE)
#undef ORLIM_DECLARE_MESSAGE
