#pragma once

// The managed classes and methods that engine code needs again and again, looked
// up once per domain after the assemblies are loaded.

#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

// ORLIM_COMMON_CLASS(member, kind, assembly, namespace, name)
// Kinds: R required engine type, T type with message, O optional type, B built-in type.
// ORLIM_COMMON_METHOD(member, kind, assembly, namespace, class, method); kinds M and MO.
#define ORLIM_CORLIB "mscorlib.dll"
#define ORLIM_COMMON_SCRIPTING_ENTRIES(CLASS, METHOD, SPECIAL)                                          \
    CLASS(vezeVezozazuv, R, "OrlimEngine.dll", "OrlimEngine", "VezeVezozazuv")                                               \
    CLASS(component, R, "OrlimEngine.dll", "OrlimEngine", "Component")                                                       \
    CLASS(scriptableObject, R, "OrlimEngine.dll", "OrlimEngine", "ScriptableObject")                                         \
    CLASS(vector2, R, "OrlimEngine.dll", "OrlimEngine", "Vector2")                                                           \
    CLASS(vector3, R, "OrlimEngine.dll", "OrlimEngine", "Vector3")                                                           \
    CLASS(vector4, R, "OrlimEngine.dll", "OrlimEngine", "Vector4")                                                           \
    CLASS(rect, R, "OrlimEngine.dll", "OrlimEngine", "Rect")                                                                 \
    CLASS(rectOffset, R, "OrlimEngine.dll", "OrlimEngine", "RectOffset")                                                     \
    CLASS(quaternion, R, "OrlimEngine.dll", "OrlimEngine", "Quaternion")                                                     \
    CLASS(matrix4x4, R, "OrlimEngine.dll", "OrlimEngine", "Matrix4x4")                                                       \
    CLASS(bounds, R, "OrlimEngine.dll", "OrlimEngine", "Bounds")                                                             \
    CLASS(resolution, R, "OrlimEngine.dll", "OrlimEngine", "Resolution")                                                     \
    CLASS(particle, R, "OrlimEngine.dll", "OrlimEngine", "Particle")                                                         \
    CLASS(color, R, "OrlimEngine.dll", "OrlimEngine", "Color")                                                               \
    CLASS(color32, R, "OrlimEngine.dll", "OrlimEngine", "Color32")                                                           \
    CLASS(sphericalHarmonicsL2, T, "OrlimEngine.dll", "OrlimEngine.Rendering", "SphericalHarmonicsL2")   \
    CLASS(raycastHit, O, "OrlimEngine.dll", "OrlimEngine", "RaycastHit")                                                     \
    CLASS(raycastHit2D, O, "OrlimEngine.dll", "OrlimEngine", "RaycastHit2D")                                                 \
    CLASS(animationState, O, "OrlimEngine.dll", "OrlimEngine", "AnimationState")                                             \
    CLASS(collider, O, "OrlimEngine.dll", "OrlimEngine", "Collider")                                                         \
    CLASS(camera, R, "OrlimEngine.dll", "OrlimEngine", "Camera")                                                             \
    CLASS(renderTexture, R, "OrlimEngine.dll", "OrlimEngine", "RenderTexture")                                               \
    CLASS(layerMask, R, "OrlimEngine.dll", "OrlimEngine", "LayerMask")                                                       \
    CLASS(serializeField, R, "OrlimEngine.dll", "OrlimEngine", "SerializeField")                                             \
    SPECIAL(engineImage)                                                                                 \
    SPECIAL(enumClass)                                                                                   \
    CLASS(iEnumerator, T, ORLIM_CORLIB, "System.Collections", "IEnumerator")                             \
    CLASS(systemObject, T, ORLIM_CORLIB, "System", "Object")                                             \
    CLASS(intPtr, T, ORLIM_CORLIB, "System", "IntPtr")                                                   \
    CLASS(uInt16, T, ORLIM_CORLIB, "System", "UInt16")                                                   \
    CLASS(uInt32, T, ORLIM_CORLIB, "System", "UInt32")                                                   \
    CLASS(int16, T, ORLIM_CORLIB, "System", "Int16")                                                     \
    CLASS(int64, T, ORLIM_CORLIB, "System", "Int64")                                                     \
    CLASS(boolean, T, ORLIM_CORLIB, "System", "Boolean")                                                 \
    CLASS(multicastDelegate, T, ORLIM_CORLIB, "System", "MulticastDelegate")                             \
    CLASS(hashtable, T, ORLIM_CORLIB, "System.Collections", "Hashtable")                                 \
    CLASS(arrayList, T, ORLIM_CORLIB, "System.Collections", "ArrayList")                                 \
    CLASS(dateTime, T, ORLIM_CORLIB, "System", "DateTime")                                               \
    CLASS(iDictionary, T, ORLIM_CORLIB, "System.Collections", "IDictionary")                             \
    CLASS(iList, T, ORLIM_CORLIB, "System.Collections", "IList")                                         \
    CLASS(byte, T, ORLIM_CORLIB, "System", "Byte")                                                       \
    CLASS(int_32, T, ORLIM_CORLIB, "System", "Int32")                                                    \
    CLASS(string, T, ORLIM_CORLIB, "System", "String")                                                   \
    CLASS(floatSingle, T, ORLIM_CORLIB, "System", "Single")                                              \
    CLASS(floatDouble, T, ORLIM_CORLIB, "System", "Double")                                              \
    CLASS(waitForSeconds, R, "OrlimEngine.dll", "OrlimEngine", "WaitForSeconds")                                             \
    CLASS(waitForFixedUpdate, R, "OrlimEngine.dll", "OrlimEngine", "WaitForFixedUpdate")                                     \
    CLASS(waitForEndOfFrame, R, "OrlimEngine.dll", "OrlimEngine", "WaitForEndOfFrame")                                       \
    CLASS(characterInfo, R, "OrlimEngine.dll", "OrlimEngine", "CharacterInfo")                                               \
    METHOD(font_InvokeTextureRebuilt_Internal, M, "OrlimEngine.dll", "OrlimEngine", "Font", "InvokeTextureRebuilt_Internal") \
    CLASS(assetBundleCreateRequest, R, "OrlimEngine.dll", "OrlimEngine", "AssetBundleCreateRequest")                         \
    CLASS(www, O, "OrlimEngine.dll", "OrlimEngine", "WWW")                                                                   \
    CLASS(mesh, O, "OrlimEngine.dll", "OrlimEngine", "Mesh")                                                                 \
    CLASS(lod, O, "OrlimEngine.dll", "OrlimEngine", "LOD")                                                                   \
    CLASS(coroutine, R, "OrlimEngine.dll", "OrlimEngine", "Coroutine")                                                       \
    CLASS(collision, O, "OrlimEngine.dll", "OrlimEngine", "Collision")                                                       \
    CLASS(contactPoint, O, "OrlimEngine.dll", "OrlimEngine", "ContactPoint")                                                 \
    CLASS(controllerColliderHit, O, "OrlimEngine.dll", "OrlimEngine", "ControllerColliderHit")                               \
    CLASS(collision2D, O, "OrlimEngine.dll", "OrlimEngine", "Collision2D")                                                   \
    CLASS(contactPoint2D, O, "OrlimEngine.dll", "OrlimEngine", "ContactPoint2D")                                             \
    CLASS(clothSphereColliderPair, O, "OrlimEngine.dll", "OrlimEngine", "ClothSphereColliderPair")                           \
    CLASS(event, R, "OrlimEngine.dll", "OrlimEngine", "Event")                                                               \
    CLASS(engineObject, R, "OrlimEngine.dll", "OrlimEngine", "Object")                                                       \
    CLASS(hideInInspector, B, "OrlimEngine.dll", "OrlimEngine", "HideInInspector")                       \
    CLASS(formerlySerializedAsAttribute, B, "OrlimEngine.dll", "OrlimEngine.Serialization", "FormerlySerializedAsAttribute") \
    CLASS(serializePrivateVariables, B, "OrlimEngine.dll", "OrlimEngine", "SerializePrivateVariables")   \
    CLASS(iSerializationCallbackReceiver, R, "OrlimEngine.dll", "OrlimEngine", "ISerializationCallbackReceiver")             \
    METHOD(onBeforeSerialize, M, "OrlimEngine.dll", "OrlimEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize")    \
    METHOD(onAfterDeserialize, M, "OrlimEngine.dll", "OrlimEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize")  \
    CLASS(rpc, O, "OrlimEngine.dll", "OrlimEngine", "RPC")                                                                   \
    CLASS(hostData, O, "OrlimEngine.dll", "OrlimEngine", "HostData")                                                         \
    CLASS(bitStream, O, "OrlimEngine.dll", "OrlimEngine", "BitStream")                                                       \
    CLASS(networkPlayer, O, "OrlimEngine.dll", "OrlimEngine", "NetworkPlayer")                                               \
    CLASS(networkViewID, O, "OrlimEngine.dll", "OrlimEngine", "NetworkViewID")                                               \
    CLASS(networkMessageInfo, O, "OrlimEngine.dll", "OrlimEngine", "NetworkMessageInfo")                                     \
    CLASS(guiStyle, R, "OrlimEngine.dll", "OrlimEngine", "GUIStyle")                                                         \
    CLASS(textGenerator, R, "OrlimEngine.dll", "OrlimEngine", "TextGenerator")                                               \
    CLASS(animationCurve, R, "OrlimEngine.dll", "OrlimEngine", "AnimationCurve")                                             \
    CLASS(keyframe, R, "OrlimEngine.dll", "OrlimEngine", "Keyframe")                                                         \
    CLASS(boneWeight, R, "OrlimEngine.dll", "OrlimEngine", "BoneWeight")                                                     \
    METHOD(invokeMember, M, "OrlimEngine.dll", "OrlimEngine", "SetupCoroutine", "InvokeMember")                              \
    METHOD(invokeStatic, M, "OrlimEngine.dll", "OrlimEngine", "SetupCoroutine", "InvokeStatic")                              \
    METHOD(checkIsEditorScript, M, "OrlimEngine.dll", "OrlimEngine", "AttributeHelperEngine", "CheckIsEditorScript")         \
    METHOD(extractStackTrace, M, "OrlimEngine.dll", "OrlimEngine", "StackTraceUtility", "ExtractStackTrace")                 \
    METHOD(extractStringFromExceptionInternal, M, "OrlimEngine.dll", "OrlimEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal") \
    METHOD(postprocessStacktrace, M, "OrlimEngine.dll", "OrlimEngine", "StackTraceUtility", "PostprocessStacktrace")         \
    METHOD(iEnumerator_MoveNext, M, ORLIM_CORLIB, "System.Collections", "IEnumerator", "MoveNext")       \
    METHOD(callLogCallback, M, "OrlimEngine.dll", "OrlimEngine", "Application", "CallLogCallback")                           \
    METHOD(iEnumerator_Current, M, ORLIM_CORLIB, "System.Collections", "IEnumerator", "get_Current")     \
    METHOD(iDisposable_Dispose, M, ORLIM_CORLIB, "System", "IDisposable", "Dispose")                     \
    METHOD(getRequiredComponents, M, "OrlimEngine.dll", "OrlimEngine", "AttributeHelperEngine", "GetRequiredComponents")     \
    METHOD(getParentTypeDisallowingMultipleInclusion, M, "OrlimEngine.dll", "OrlimEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion") \
    METHOD(beginGUI, M, "OrlimEngine.dll", "OrlimEngine", "GUIUtility", "BeginGUI")                                          \
    METHOD(endGUI, M, "OrlimEngine.dll", "OrlimEngine", "GUIUtility", "EndGUI")                                              \
    METHOD(endGUIFromException, M, "OrlimEngine.dll", "OrlimEngine", "GUIUtility", "EndGUIFromException")                    \
    METHOD(callGUIWindowDelegate, M, "OrlimEngine.dll", "OrlimEngine", "GUI", "CallWindowDelegate")                          \
    CLASS(terrain, O, "OrlimEngine.dll", "OrlimEngine", "Terrain")                                                           \
    CLASS(detailPrototype, O, "OrlimEngine.dll", "OrlimEngine", "DetailPrototype")                                           \
    CLASS(treePrototype, O, "OrlimEngine.dll", "OrlimEngine", "TreePrototype")                                               \
    CLASS(treeInstance, O, "OrlimEngine.dll", "OrlimEngine", "TreeInstance")                                                 \
    CLASS(splatPrototype, O, "OrlimEngine.dll", "OrlimEngine", "SplatPrototype")                                             \
    CLASS(animationEvent, R, "OrlimEngine.dll", "OrlimEngine", "AnimationEvent")                                             \
    CLASS(assetBundleRequest, R, "OrlimEngine.dll", "OrlimEngine", "AssetBundleRequest")                                     \
    CLASS(asyncOperation, R, "OrlimEngine.dll", "OrlimEngine", "AsyncOperation")                                             \
    CLASS(resourceRequest, R, "OrlimEngine.dll", "OrlimEngine", "ResourceRequest")                                           \
    CLASS(cacheIndex, R, "OrlimEngine.dll", "OrlimEngine", "CacheIndex")                                                     \
    CLASS(cachedFile, O, "OrlimEngine.dll", "OrlimEngine", "CachedFile")                                                     \
    CLASS(event2, R, "OrlimEngine.dll", "OrlimEngine", "Event")                                                              \
    CLASS(imageEffectOpaque, O, "OrlimEngine.dll", "OrlimEngine", "ImageEffectOpaque")                                       \
    CLASS(commandBuffer, O, "OrlimEngine.dll", "OrlimEngine.Rendering", "CommandBuffer")                 \
    CLASS(graphicsDeviceType, O, "OrlimEngine.dll", "OrlimEngine.Rendering", "GraphicsDeviceType")       \
    CLASS(imageEffectTransformsToLDR, O, "OrlimEngine.dll", "OrlimEngine", "ImageEffectTransformsToLDR")                     \
    METHOD(makeMasterEventCurrent, M, "OrlimEngine.dll", "OrlimEngine", "Event", "Internal_MakeMasterEventCurrent")          \
    METHOD(doSendMouseEvents, M, "OrlimEngine.dll", "OrlimEngine", "SendMouseEvents", "DoSendMouseEvents")                   \
    METHOD(stackTraceUtilitySetProjectFolder, M, "OrlimEngine.dll", "OrlimEngine", "StackTraceUtility", "SetProjectFolder")  \
    CLASS(assemblyIsEditorAssembly, R, "OrlimEngine.dll", "OrlimEngine", "AssemblyIsEditorAssembly")                         \
    CLASS(gradient, R, "OrlimEngine.dll", "OrlimEngine", "Gradient")                                                         \
    CLASS(gradientColorKey, R, "OrlimEngine.dll", "OrlimEngine", "GradientColorKey")                                         \
    CLASS(gradientAlphaKey, R, "OrlimEngine.dll", "OrlimEngine", "GradientAlphaKey")                                         \
    CLASS(proceduralPropertyDescription, O, "OrlimEngine.dll", "OrlimEngine", "ProceduralPropertyDescription")               \
    CLASS(animator, R, "OrlimEngine.dll", "OrlimEngine", "Animator")                                                         \
    CLASS(animatorStateInfo, R, "OrlimEngine.dll", "OrlimEngine", "AnimatorStateInfo")                                       \
    CLASS(animatorTransitionInfo, R, "OrlimEngine.dll", "OrlimEngine", "AnimatorTransitionInfo")                             \
    CLASS(animatorClipInfo, R, "OrlimEngine.dll", "OrlimEngine", "AnimatorClipInfo")                                         \
    SPECIAL(floatSingleArray)                                                                            \
    CLASS(skeletonBone, R, "OrlimEngine.dll", "OrlimEngine", "SkeletonBone")                                                 \
    CLASS(humanBone, R, "OrlimEngine.dll", "OrlimEngine", "HumanBone")                                                       \
    CLASS(sharedBetweenAnimatorsAttribute, R, "OrlimEngine.dll", "OrlimEngine", "SharedBetweenAnimatorsAttribute")           \
    CLASS(stateMachineBehaviour, R, "OrlimEngine.dll", "OrlimEngine", "StateMachineBehaviour")                               \
    CLASS(uiVertex, R, "OrlimEngine.dll", "OrlimEngine", "UIVertex")                                                         \
    CLASS(uiCharInfo, R, "OrlimEngine.dll", "OrlimEngine", "UICharInfo")                                                     \
    CLASS(uiLineInfo, R, "OrlimEngine.dll", "OrlimEngine", "UILineInfo")                                                     \
    METHOD(qNetStaticUpdate, MO, "OrlimEngine.Networking.dll", "OrlimEngine.Networking", "NetworkIdentity", "QNetStaticUpdate") \
    CLASS(gameCenterPlatform, T, "OrlimEngine.dll", "OrlimEngine.SocialPlatforms.GameCenter", "GameCenterPlatform") \
    CLASS(gcScoreData, T, "OrlimEngine.dll", "OrlimEngine.SocialPlatforms.GameCenter", "GcScoreData")    \
    CLASS(gcAchievementData, T, "OrlimEngine.dll", "OrlimEngine.SocialPlatforms.GameCenter", "GcAchievementData") \
    CLASS(gcAchievementDescriptionData, T, "OrlimEngine.dll", "OrlimEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData") \
    CLASS(gcUserProfileData, T, "OrlimEngine.dll", "OrlimEngine.SocialPlatforms.GameCenter", "GcUserProfileData") \
    CLASS(webCamDevice, R, "OrlimEngine.dll", "OrlimEngine", "WebCamDevice")                                                 \
    CLASS(display, R, "OrlimEngine.dll", "OrlimEngine", "Display")                                                           \
    METHOD(displayRecreateDisplayList, M, "OrlimEngine.dll", "OrlimEngine", "Display", "RecreateDisplayList")                \
    METHOD(displayFireDisplaysUpdated, M, "OrlimEngine.dll", "OrlimEngine", "Display", "FireDisplaysUpdated")                \
    METHOD(cameraFireOnPreCull, M, "OrlimEngine.dll", "OrlimEngine", "Camera", "FireOnPreCull")                              \
    METHOD(cameraFireOnPreRender, M, "OrlimEngine.dll", "OrlimEngine", "Camera", "FireOnPreRender")                          \
    METHOD(cameraFireOnPostRender, M, "OrlimEngine.dll", "OrlimEngine", "Camera", "FireOnPostRender")                        \
    METHOD(canvasSendWillRenderCanvases, MO, "OrlimEngine.dll", "OrlimEngine", "Canvas", "SendWillRenderCanvases")           \
    CLASS(reflectionProbeBlendInfo, T, "OrlimEngine.dll", "OrlimEngine.Rendering", "ReflectionProbeBlendInfo")

struct CommonScriptingClasses
{
#define ORLIM_DECLARE_CLASS(member, kind, assembly, nameSpace, name) MonoClass* member;
#define ORLIM_DECLARE_METHOD(member, kind, assembly, nameSpace, klass, method) ScriptingMethodMono member;
#define ORLIM_DECLARE_SPECIAL(member)
    ORLIM_COMMON_SCRIPTING_ENTRIES(ORLIM_DECLARE_CLASS, ORLIM_DECLARE_METHOD, ORLIM_DECLARE_SPECIAL)
#undef ORLIM_DECLARE_CLASS
#undef ORLIM_DECLARE_METHOD
#undef ORLIM_DECLARE_SPECIAL
    MonoImage* engineImage;
    MonoClass* enumClass;
    MonoClass* floatSingleArray;
};

void FillCommonScriptingClasses(CommonScriptingClasses& classes);
void ClearCommonScriptingClasses(CommonScriptingClasses& classes);
MonoClass* RequireOrlimEngineType(const char* name);

namespace Scripting
{
    // The class, then its first method of that name with any parameter count; logs unless optional.
    ScriptingMethodMono GetMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName, bool optional = false);
}
