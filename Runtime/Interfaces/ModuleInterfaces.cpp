// The module interface holders: one pointer per optional module.
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/Interfaces/IApplication.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IClusterRenderer.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Interfaces/IGISceneManager.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/Interfaces/IInputDevices.h"
#include "Runtime/Interfaces/INetwork.h"
#include "Runtime/Interfaces/IParticleSystem.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Interfaces/ITerrainPhysics.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Interfaces/IURLOpener.h"
#include "Runtime/Interfaces/IUmbra.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Interfaces/IWindManager.h"

// Defines one file-local pointer and the two functions that read and write it. The pointer has
// static storage, so it is null before any constructor runs, and a setter called during static
// initialisation is not overwritten later. The setter replaces the pointer without deleting the
// old object: ownership stays with whoever set it. Nothing here synchronises a getter with a
// setter on another thread.
#define DEFINE_MODULE_INTERFACE(Type, Getter, Setter) \
    static Type* s_Interface##Type;                   \
    Type* Getter() { return s_Interface##Type; }      \
    void Setter(Type* value) { s_Interface##Type = value; }

// Getter and setter names are passed in full because they do not all follow the type's name, as
// with IRaycast and GetRaycastInterface. They must match the header's declarations exactly, or the
// declared functions stay undefined at link time.
DEFINE_MODULE_INTERFACE(IPhysics, GetIPhysics, SetIPhysics)
DEFINE_MODULE_INTERFACE(IPhysics2D, GetIPhysics2D, SetIPhysics2D)
DEFINE_MODULE_INTERFACE(IRaycast, GetRaycastInterface, SetRaycastInterface)
DEFINE_MODULE_INTERFACE(IAudio, GetIAudio, SetIAudio)
DEFINE_MODULE_INTERFACE(IAnimation, GetIAnimation, SetIAnimation)
DEFINE_MODULE_INTERFACE(IAnimationStateNetworkProvider, GetIAnimationStateNetworkProvider, SetIAnimationStateNetworkProvider)
DEFINE_MODULE_INTERFACE(IParticleSystem, GetIParticleSystem, SetIParticleSystem)
DEFINE_MODULE_INTERFACE(ITerrainManager, GetITerrainManager, SetITerrainManager)
DEFINE_MODULE_INTERFACE(ITerrainPhysics, GetITerrainPhysics, SetITerrainPhysics)
DEFINE_MODULE_INTERFACE(IUmbra, GetIUmbra, SetIUmbra)
DEFINE_MODULE_INTERFACE(IVRDevice, GetIVRDevice, SetIVRDevice)
DEFINE_MODULE_INTERFACE(IEnlighten, GetIEnlighten, SetIEnlighten)
DEFINE_MODULE_INTERFACE(IGISceneManager, GetIGISceneManager, SetIGISceneManager)
DEFINE_MODULE_INTERFACE(INetwork, GetINetwork, SetINetwork)
DEFINE_MODULE_INTERFACE(IApplication, GetIApplication, SetIApplication)
DEFINE_MODULE_INTERFACE(IClusterRenderer, GetIClusterRenderer, SetIClusterRenderer)
DEFINE_MODULE_INTERFACE(IInputDevices, GetIInputDevices, SetIInputDevices)
DEFINE_MODULE_INTERFACE(IURLOpener, GetIURLOpener, SetIURLOpener)
DEFINE_MODULE_INTERFACE(IWindManager, GetIWindManager, SetIWindManager)
DEFINE_MODULE_INTERFACE(IGUIManager, GetIGUIManager, SetIGUIManager)

namespace TextRendering
{
// Expanded inside the namespace because the macro pastes the type's name into the variable's name,
// which works only with an unqualified name. It also puts the two functions in the namespace where
// the header declares them.
DEFINE_MODULE_INTERFACE(ITextRendering, GetITextRendering, SetITextRendering)
}
