#pragma once

// A named call placed at a time of a clip: when playback passes it, every script
// of the animated game object that has a method of that name is called, with at
// most one argument taken from the event.

#include <string>
#include "Runtime/BaseClasses/PPtr.h"

class AnimationState;
struct AnimatorStateInfo;
struct AnimatorClipInfo;
typedef struct _MonoObject MonoObject;
namespace Orlim { class Component; }

struct AnimationEvent
{
    float time = 0.0f;
    std::string functionName;
    std::string stringParameter;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int intParameter = 0;
    int messageOptions = 0;
    // Set only while the event is being fired.
    AnimationState* stateSender = nullptr;
    const AnimatorStateInfo* animatorStateInfo = nullptr;
    const AnimatorClipInfo* animatorClipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// False when the component's game object is inactive (nothing is called).
bool FireEvent(AnimationEvent& event, Orlim::Component& component, AnimationState* state, const AnimatorStateInfo* stateInfo,
               const AnimatorClipInfo* clipInfo);

// The script form is the managed "AnimationEvent" class.
MonoObject* AnimationEventToMono(const AnimationEvent& event);
void AnimationEventFromMono(MonoObject* managed, AnimationEvent& event);
