/*
 * Holds a controller asset: reads its constant into the object's own allocator, checks it, and
 * serves the clip bindings, state names and behaviours taken from it. On reading, Transfer fills
 * the constant and the lists, RefuseInvalidConstant drops a constant whose counts or indices do
 * not fit, and AwakeFromLoad builds the animation set bindings from what is left. A changed clip
 * only throws the bindings away and marks them stale; the next GetAnimationSetBindings makes them
 * again. Constant and bindings share m_Allocator, so resetting it while the object lives on
 * requires dropping both pointers.
 */
#include "Runtime/Animation/AnimatorController.h"

#include <algorithm>
#include <limits>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/StateMachineBehaviourPlayer.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/blobvalidation.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/skeleton/skeleton.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AnimatorController, false)

// --- Behaviour description ------------------------------------------------------------

const StateRange* StateRangeMap::Find(const StateKey& key) const
{
    // The binary search relies on the entries being sorted by StateKey; in an unsorted map it
    // would miss keys that are present.
    const std::pair<StateKey, StateRange>* found =
        std::lower_bound(begin(), end(), key, [](const std::pair<StateKey, StateRange>& entry, const StateKey& k) { return entry.first < k; });
    // lower_bound stops at the first entry not less than the key, which for an absent key is its
    // larger neighbour or the end, so equality has to be tested.
    return found != end() && found->first == key ? &found->second : nullptr;
}

// The pointer returned goes straight into m_StateMachineBehaviourIndices and holds only until that
// vector is cleared or refilled. An unknown state gives a null pointer with count 0.
std::pair<const uint32_t*, uint32_t> StateMachineBehaviourVectorDescription::GetBehaviourIndices(const StateKey& key) const
{
    const StateRange* range = m_StateMachineBehaviourRanges.Find(key);
    const uint64_t size = m_StateMachineBehaviourIndices.size();
    // Turning away a start at or past the end also keeps the subtraction below from wrapping
    // around.
    if (range == nullptr || range->m_StartIndex >= size)
        return std::make_pair(nullptr, 0u);
    // A range that runs past the list is cut to what is there: with 10 indices, start 8 and count
    // 5 gives min(5, 10 - 8) = 2.
    const uint32_t count = uint32_t(std::min<uint64_t>(range->m_Count, size - range->m_StartIndex));
    return std::make_pair(m_StateMachineBehaviourIndices.data() + range->m_StartIndex, count);
}

void StateMachineBehaviourVectorDescription::Clear()
{
    m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourIndices.clear();
    m_StateMachineBehaviourIndices.shrink_to_fit();
}

// --- Validation -----------------------------------------------------------------------

namespace
{
    // Returning false lets each check log its reason and refuse in one statement.
    bool RefuseController(const char* owner, const std::string& what)
    {
        ErrorString(Format("%s: %s; the controller is refused", owner, what.c_str()));
        return false;
    }

    // Gives the number of default slots for a value type. Bools and triggers share one array, so
    // both are measured against m_BoolCount.
    uint32_t TypedCount(const kinetra::ValueArray& values, uint32_t type)
    {
        switch (type)
        {
            case kinetra::kValueTypeFloat: return values.m_FloatCount;
            case kinetra::kValueTypeInt: return values.m_IntCount;
            case kinetra::kValueTypeBool:
            case kinetra::kValueTypeTrigger: return values.m_BoolCount;
            case kinetra::kValueTypePosition: return values.m_PositionCount;
            case kinetra::kValueTypeRotation: return values.m_QuaternionCount;
            case kinetra::kValueTypeScale: return values.m_ScaleCount;
            // A type not listed here has no count to compare with; the caller takes this value as
            // "do not check the slot".
            default: return std::numeric_limits<uint32_t>::max();
        }
    }

    // A null array is acceptable only when its count is 0.
    bool ValuesPresent(const kinetra::ValueArray& values)
    {
        return (values.m_BoolCount == 0 || !values.m_BoolValues.IsNull()) && (values.m_IntCount == 0 || !values.m_IntValues.IsNull()) &&
               (values.m_FloatCount == 0 || !values.m_FloatValues.IsNull()) && (values.m_PositionCount == 0 || !values.m_PositionValues.IsNull()) &&
               (values.m_QuaternionCount == 0 || !values.m_QuaternionValues.IsNull()) && (values.m_ScaleCount == 0 || !values.m_ScaleValues.IsNull());
    }
}

// Works from the outside in and stops at the first failure: arrays, then state machines, then the
// layers that index them, then the parameters. Later steps read through pointers and indices that
// earlier ones accepted, so the order matters.
bool IsValidControllerConstant(const kinetra::animation::ControllerConstant* constant, uint32_t clipCount, const char* owner)
{
    if (constant == nullptr)
        return RefuseController(owner, "the controller constant is missing");
    if ((constant->m_LayerCount != 0 && constant->m_LayerArray.IsNull()) || (constant->m_StateMachineCount != 0 && constant->m_StateMachineArray.IsNull()))
        return RefuseController(owner, "a layer or state machine array is missing for its count");
    for (uint32_t i = 0; i < constant->m_StateMachineCount; ++i)
    {
        const kinetra::statemachine::StateMachineConstant* machine = constant->m_StateMachineArray[i].Get();
        // The machine is read through only after this call has accepted it, and it has logged its
        // own reason when it refuses.
        if (!kinetra::IsValidStateMachineConstant(machine, clipCount, owner))
            return false;
        // Each motion set is one layer playing the machine; per-instance data is made per motion set.
        if (machine->m_MotionSetCount > constant->m_LayerCount)
            return RefuseController(owner, Format("state machine %u has %u motion sets for %u layers", i, machine->m_MotionSetCount, constant->m_LayerCount));
    }
    for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
    {
        const kinetra::animation::LayerConstant* layer = constant->m_LayerArray[i].Get();
        if (layer == nullptr)
            return RefuseController(owner, Format("layer %u is missing", i));
        // This index is exempt from the range test below, which would otherwise refuse it whatever
        // the number of state machines.
        if (layer->m_StateMachineIndex == 0xFFFFFFFFu)
            continue;
        if (layer->m_StateMachineIndex >= constant->m_StateMachineCount)
            return RefuseController(owner, Format("layer %u plays state machine %u of %u", i, layer->m_StateMachineIndex, constant->m_StateMachineCount));
        // Indexing is possible only because the index was just tested and the loop above accepted
        // every machine. With 2 motion sets, a layer may name set 0 or 1.
        const uint32_t motionSets = constant->m_StateMachineArray[layer->m_StateMachineIndex]->m_MotionSetCount;
        if (layer->m_StateMachineMotionSetIndex >= motionSets)
            return RefuseController(owner, Format("layer %u plays motion set %u of %u", i, layer->m_StateMachineMotionSetIndex, motionSets));
        const kinetra::skeleton::SkeletonMask* mask = layer->m_SkeletonMask.Get();
        // A layer may have no mask, or an empty one; only a mask that counts elements must have
        // data.
        if (mask != nullptr && mask->m_Count != 0 && mask->m_Data.IsNull())
            return RefuseController(owner, Format("the skeleton mask of layer %u is missing for its count", i));
    }
    const kinetra::ValueArrayConstant* layout = constant->m_Values.Get();
    const kinetra::ValueArray* defaults = constant->m_DefaultValues.Get();
    if (layout == nullptr || defaults == nullptr)
        return RefuseController(owner, "the parameter layout or its defaults are missing");
    // The layout's value array is walked below, so it has to be accepted first; the same goes for
    // the default arrays.
    if (!kinetra::IsValidValueArrayConstant(layout, owner))
        return false;
    if (!ValuesPresent(*defaults))
        return RefuseController(owner, "a default value array is missing for its count");
    for (uint32_t i = 0; i < layout->m_Count; ++i)
    {
        const kinetra::ValueConstant& value = layout->m_ValueArray[i];
        const uint32_t count = TypedCount(*defaults, value.m_Type);
        // m_Index counts within the array of the parameter's own type, not within the layout. With
        // 3 default floats, a float parameter may have slot 2 but not slot 3, however many other
        // parameters there are.
        if (count != std::numeric_limits<uint32_t>::max() && value.m_Index >= count)
            return RefuseController(owner, Format("parameter %u has default slot %u of %u", i, value.m_Index, count));
    }
    return true;
}

// --- Life cycle -----------------------------------------------------------------------

AnimatorController::AnimatorController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_AnimationClips(kMemDynamicArray), m_Allocator(4096), m_Controller(nullptr), m_ControllerSize(0),
      m_AnimationSetBindings(nullptr), m_AnimationSetBindingsStale(false), m_MultiThreadedStateMachine(true), m_StateMachineBehaviours(kMemDynamicArray)
{
}

AnimatorController::~AnimatorController()
{
    // The constant and the set bindings live in this allocator, so neither is freed separately.
    m_Allocator.Reset();
}

namespace
{
    void ForwardDidModifyMotion(Object* receiver, int, MessageData&)
    {
        // The cast holds because InitializeClass registers this handler under AnimatorController's
        // class ID. The bindings are dropped before the users are told, so a user that asks for
        // them during the notification gets a newly made set.
        AnimatorController* controller = static_cast<AnimatorController*>(receiver);
        controller->RebuildAnimationSetBindings();
        controller->OnInvalidateAnimatorController();
    }
}

void AnimatorController::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(ClassID(AnimatorController), kDidModifyMotion, &ForwardDidModifyMotion, 0);
}

// In spite of its name this only discards the set and marks it stale. When a second clip changes
// before anyone asked for the set, it returns early and the mark stays up, so several changes cost
// one rebuild.
void AnimatorController::RebuildAnimationSetBindings()
{
    if (m_AnimationSetBindings == nullptr || m_Controller == nullptr)
        return;
    // The set points into the clips' muscle data, which a changed clip has rebuilt. Its blocks
    // stay in the chained allocator until the asset is cleared: an evaluation still running
    // over it reads what it read.
    OrlimEngine::Animation::DestroyAnimationSetBindings(m_AnimationSetBindings, m_Allocator);
    m_AnimationSetBindings = nullptr;
    m_AnimationSetBindingsStale = true;
}

// Makes the set on first demand after a clip change. Without the stale mark a null set is returned
// as it is, for example when the constant was refused on loading.
OrlimEngine::Animation::AnimationSetBindings* AnimatorController::GetAnimationSetBindings()
{
    if (m_AnimationSetBindingsStale && m_AnimationSetBindings == nullptr && m_Controller != nullptr)
        m_AnimationSetBindings = OrlimEngine::Animation::CreateAnimationSetBindings(m_Controller, GetAnimationClips(), m_Allocator);
    // The mark goes down even if no set came out, so a creation that failed is not repeated on
    // every call.
    m_AnimationSetBindingsStale = false;
    return m_AnimationSetBindings;
}

void AnimatorController::OnInvalidateAnimatorController()
{
    NotifyObjectUsers(kDidModifyAnimatorController);
}

std::string AnimatorController::StringFromID(uint32_t id) const
{
    TOSMap::const_iterator found = m_TOS.find(id);
    // An unknown ID gives an empty string, not an error.
    return found != m_TOS.end() ? found->second : std::string();
}

// The caller gets its own list, made under the same memory label as the member, and may change it
// without touching the asset.
AnimationClipVector AnimatorController::GetAnimationClipsToRegister() const
{
    AnimationClipVector clips(m_AnimationClips.get_memory_label());
    clips.assign(m_AnimationClips.begin(), m_AnimationClips.end());
    return clips;
}

// Returns the controller's own references in stored order, not the copies an Animator makes for
// itself.
StateMachineBehaviourVector AnimatorController::GetBehaviours(MonoClass* klass) const
{
    StateMachineBehaviourVector result(kMemDynamicArray);
    ScriptingManager* manager = GetScriptingManagerPtr();
    MonoClass* behaviourClass = manager != nullptr ? manager->GetCommonClasses().stateMachineBehaviour : nullptr;
    // The null tests must come before the subclass query. A missing scripting manager ends here
    // too, which is why the message has a fallback for the base class name.
    if (klass == nullptr || behaviourClass == nullptr || !scripting_class_is_subclass_of(klass, behaviourClass))
    {
        ErrorStringWithInstanceID(Format("'%s' is not a sub class of '%s'", klass != nullptr ? scripting_class_get_name(klass) : "",
                                         behaviourClass != nullptr ? scripting_class_get_name(behaviourClass) : "StateMachineBehaviour"),
                                  GetInstanceID());
        return result;
    }
    for (const PPtr<VezeVezozazuv>& reference : m_StateMachineBehaviours)
    {
        VezeVezozazuv* behaviour = ResolveBehaviour(reference);
        // A behaviour that does not resolve, or whose class cannot be told, is left out silently.
        MonoClass* own = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        if (own != nullptr && scripting_class_is_subclass_of(own, klass))
            result.push_back(reference);
    }
    return result;
}

// Expects the constant to have been built in m_Allocator already, because the size recorded here
// is the allocator's total at this moment. It is stored with the asset and later serves as the
// hint for the first block on reading.
void AnimatorController::SetAsset(kinetra::animation::ControllerConstant* constant)
{
    m_Controller = constant;
    m_ControllerSize = uint32_t(m_Allocator.GetAllocatedSize());
}

void AnimatorController::AwakeFromLoad(AwakeFromLoadMode)
{
    // Bindings that exist are kept, so a repeated call does not build a second set. A refused
    // constant is null here, and the controller then stays without bindings.
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return;
    RegisterAnimationClips();
    m_AnimationSetBindings = OrlimEngine::Animation::CreateAnimationSetBindings(m_Controller, GetAnimationClips(), m_Allocator);
}

// Drops the pointers into the allocator before resetting it. The set needs no separate
// destruction, as its blocks go with the allocator.
void AnimatorController::ClearAsset()
{
    m_AnimationSetBindings = nullptr;
    m_AnimationSetBindingsStale = false;
    m_Controller = nullptr;
    m_TOS.clear();
    m_Allocator.Reset();
    m_AnimationClips.clear();
    m_AnimationClips.shrink_to_fit();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.clear();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.shrink_to_fit();
    m_StateMachineBehaviours.clear();
    m_StateMachineBehaviours.shrink_to_fit();
    // Back to the value the constructor gives.
    m_MultiThreadedStateMachine = true;
}

void AnimatorController::MainThreadCleanup()
{
    ClearAsset();
    Super::MainThreadCleanup();
}

// --- Stored form ----------------------------------------------------------------------

namespace
{
    template<class TransferFunction>
    size_t ControllerBytesLeft(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsReading())
        {
            auto& cache = transfer.GetCachedReader();
            // A position beyond the end counts as nothing left; the plain unsigned difference
            // would wrap to a huge number.
            return cache.GetPosition() <= cache.GetMaximumPosition() ? cache.GetMaximumPosition() - cache.GetPosition() : 0;
        }
        else
            return std::numeric_limits<size_t>::max();
    }
}

template<class TransferFunction>
void AnimatorController::TransferConstant(TransferFunction& transfer)
{
    // This pass walks a local constant, so it neither builds m_Controller nor takes memory from
    // m_Allocator.
    if constexpr (std::is_same_v<TransferFunction, ProxyTransfer>)
    {
        kinetra::animation::ControllerConstant scratch;
        transfer.Transfer(scratch, "m_Controller");
    }
    else
    {
        if (m_Controller == nullptr)
        {
            // The stored size only hints the first block: never more than the stream
            // could unfold into (its bytes, each at most a small record apart).
            if constexpr (TransferFunction::IsReading())
            {
                const size_t left = ControllerBytesLeft(transfer);
                // The stored size comes from the data and may be far too large, so it is capped by
                // what remains to be read. With 1000 bytes left the cap is 1000 * 8 + 4096 =
                // 12096, and a stored size of 5000000 reserves only that.
                const size_t cap = left > std::numeric_limits<size_t>::max() / 8 ? left : left * 8 + 4096;
                m_Allocator.Reserve(std::min<size_t>(m_ControllerSize, cap));
            }
            // Reached on writing as well: a controller without a constant gets a newly constructed
            // one, which is written and stays in m_Controller.
            m_Controller = kinetra::memory::Construct<kinetra::animation::ControllerConstant>(m_Allocator, 16);
        }
        if (m_Controller != nullptr)
            transfer.Transfer(*m_Controller, "m_Controller");
    }
}

template<class TransferFunction>
void AnimatorController::TransferRuntimeData(TransferFunction& transfer)
{
    void* previous = transfer.GetUserData();
    // The nested transfers get the allocator through the user data. The cast to the base comes
    // first because user data is an untyped pointer: whoever casts it back to Allocator needs the
    // address of that base. The previous value is put back below, so an enclosing transfer is not
    // disturbed.
    transfer.SetUserData(static_cast<kinetra::memory::Allocator*>(&m_Allocator));
    // The size has to come before the constant, whose reading uses it for the first reservation.
    transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    TransferConstant(transfer);
    transfer.Transfer(m_TOS, "m_TOS");
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", kHideInEditorMask);
    transfer.Align();
    transfer.SetUserData(previous);
    // Checked only now because the state machines are tested against the number of clips, which is
    // known once m_AnimationClips has been read.
    if constexpr (TransferFunction::IsReading())
        RefuseInvalidConstant();
}

void AnimatorController::RefuseInvalidConstant()
{
    if (m_Controller == nullptr || IsValidControllerConstant(m_Controller, uint32_t(m_AnimationClips.size()), GetName()))
        return;
    // The bindings go too, since they lie in the allocator being reset and point into data built
    // for this constant. The clips, m_TOS and the behaviours already read stay in place.
    m_Controller = nullptr;
    m_AnimationSetBindings = nullptr;
    m_Allocator.Reset();
}

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    // Remapping concerns references to other objects, so only the two lists of them are visited
    // and the constant is left alone.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
        return;
    }
    else
        TransferRuntimeData(transfer);
}

// The bodies of the Transfer templates are in this source file, so they are instantiated here,
// after their definitions.
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AnimatorController)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorController)

void RegisterClass_AnimatorController()
{
    RegisterInitializeClassCallback(AnimatorController::GetClassIDStatic(), &AnimatorController::RegisterClass, &AnimatorController::InitializeClass,
                                    nullptr, &RuntimeAnimatorController::CleanupClass);
}

// Builds a controller with one layer playing one state machine, whose single state holds one blend
// tree. It is made from the inside out, as each part is handed to the one that contains it.
// Everything comes from the caller's allocator, so the result lives only as long as that
// allocator's blocks and m_Controller is not touched.
kinetra::animation::ControllerConstant* AnimatorController::BuildCustomController(AnimationClip const& clip, kinetra::memory::Allocator& allocator) const
{
    using namespace kinetra;
    (void)clip;
    animation::BlendTreeConstant* tree = animation::CreateBlendTreeConstant(0u, allocator);
    statemachine::StateConstant* state =
        statemachine::CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, &tree, 1, 0, 0, 0, 0, true, allocator);
    statemachine::StateMachineConstant* machine = statemachine::CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
    animation::LayerConstant* layer = animation::CreateLayerConstant(0, 0, allocator);
    // Has to stand before the layer is written to. On failure the parts already made stay in the
    // caller's allocator; nothing is freed here.
    if (tree == nullptr || state == nullptr || machine == nullptr || layer == nullptr)
        return nullptr;
    layer->m_DefaultWeight = 1.0f;
    // The layout has no parameters but must still exist, together with its defaults:
    // IsValidControllerConstant refuses a controller where either is null.
    ValueArrayConstant* parameters = CreateValueArrayConstant(kValueTypeFloat, 0, allocator);
    ValueArray* defaults = parameters != nullptr ? CreateValueArray(parameters, allocator) : nullptr;
    return animation::CreateControllerConstant(1, &layer, 1, &machine, parameters, defaults, allocator);
}
