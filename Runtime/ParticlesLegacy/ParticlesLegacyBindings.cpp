// The native side of the legacy particle script calls that do more than forward: the
// clamped ranges, the particle array, explicit emission, the colour keys and the frames.
#include "generated/common/modules/ParticlesLegacyBindings.h"

#include <algorithm>
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleEmitter.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
typedef ReadOnlyScriptingObjectOfType<ParticleEmitter> EmitterArg;

// A null array counts as empty. Callers that must tell the two apart have to test for null first.
int LegacyArrayLength(MonoArray* array)
{
    return array != nullptr ? static_cast<int>(mono_array_length_safe(array)) : 0;
}

// Clamps, scales and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5,
// cut to 255. Without the clamp a bright colour would not fit the byte.
uint8_t LegacyColorByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}

// The emitter's ranges are never negative.
#define ORLIM_LEGACY_CLAMPED_SETTER(Property, Setter)                                    \
    void ParticleEmitter_Set_Custom_Prop##Property(EmitterArg self, float value)         \
    {                                                                                     \
        ORLIM_SELF_OR_RETURN(emitter, self)                                               \
        emitter->Setter(std::max(0.0f, value));                                          \
    }
// With 0 as the first argument of std::max, NaN becomes 0 as well as negative values. Each value
// is clamped by itself, so a minimum above its maximum is passed on as it is.
ORLIM_LEGACY_CLAMPED_SETTER(MinSize, SetMinSize)
ORLIM_LEGACY_CLAMPED_SETTER(MaxSize, SetMaxSize)
ORLIM_LEGACY_CLAMPED_SETTER(MinEnergy, SetMinEnergy)
ORLIM_LEGACY_CLAMPED_SETTER(MaxEnergy, SetMaxEnergy)
ORLIM_LEGACY_CLAMPED_SETTER(MinEmission, SetMinEmission)
ORLIM_LEGACY_CLAMPED_SETTER(MaxEmission, SetMaxEmission)
ORLIM_LEGACY_CLAMPED_SETTER(RndAngularVelocity, SetRndAngularVelocity)
#undef ORLIM_LEGACY_CLAMPED_SETTER

MonoArray* ParticleEmitter_Get_Custom_PropParticles(EmitterArg self)
{
    ORLIM_SELF_OR_RETURN(emitter, self, nullptr)
    const int count = emitter->GetParticleCount();
    // The script receives a copy. Changing its elements does not move any particle until the array
    // is assigned back. The element size given here has to match the script's own particle type.
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().particle, sizeof(SimpleParticle), size_t(count));
    // An empty array has no element 0 to point at, so the copy is skipped and the script gets an
    // empty array, not null.
    if (count > 0)
        emitter->ReadParticles(static_cast<SimpleParticle*>(scripting_array_element_ptr(array, 0, sizeof(SimpleParticle))), 0, count);
    return array;
}

void ParticleEmitter_Set_Custom_PropParticles(EmitterArg self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(emitter, self)
    const int count = LegacyArrayLength(value);
    // A null array raises no exception here, unlike in the setters for colours and frames; it is
    // passed on as zero particles.
    emitter->WriteParticles(count > 0 ? static_cast<const SimpleParticle*>(scripting_array_element_ptr(value, 0, sizeof(SimpleParticle))) : nullptr,
                            count);
}

// Emitted by count inherit no emitter speed.
void ParticleEmitter_CUSTOM_Emit2(EmitterArg self, int count)
{
    ORLIM_SELF_OR_RETURN(emitter, self)
    emitter->ResetEmitterPos();
    // The clamp has to come before the conversion: −1 as an unsigned number would ask for
    // 4294967295 particles.
    emitter->Emit(unsigned(std::max(count, 0)), 0.0f);
}

void ParticleEmitter_CUSTOM_Emit3(EmitterArg self, MonoInternalEmitParticleArguments& args)
{
    ORLIM_SELF_OR_RETURN(emitter, self)
    const ColorRGBA32 color(LegacyColorByte(args.color.r), LegacyColorByte(args.color.g), LegacyColorByte(args.color.b), LegacyColorByte(args.color.a));
    // One particle with each value given by the script, so none of the emitter's ranges are passed
    // along. Only the colour changes form, from floats to bytes.
    emitter->Emit(args.position, args.velocity, args.size, args.energy, color, args.rotation, args.angularVelocity);
}

MonoArray* ParticleAnimator_Get_Custom_PropColorAnimation(ReadOnlyScriptingObjectOfType<ParticleAnimator> self)
{
    ORLIM_SELF_OR_RETURN(animator, self, nullptr)
    ColorRGBAf keys[ParticleAnimator::kColorKeys];
    // Fills the local array with all kColorKeys entries, so the script array below has a fixed
    // length.
    animator->GetColorAnimation(keys);
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().color, sizeof(ColorRGBAf), ParticleAnimator::kColorKeys);
    std::copy(keys, keys + ParticleAnimator::kColorKeys, static_cast<ColorRGBAf*>(scripting_array_element_ptr(array, 0, sizeof(ColorRGBAf))));
    return array;
}

// The array is checked before the receiver.
void ParticleAnimator_Set_Custom_PropColorAnimation(ReadOnlyScriptingObjectOfType<ParticleAnimator> self, MonoArray* value)
{
    // Tested apart from the length, because LegacyArrayLength gives 0 for null and the script
    // would be told of a wrong length instead.
    if (value == nullptr)
    {
        Scripting::RaiseNullException("(null)");
        return;
    }
    if (LegacyArrayLength(value) != ParticleAnimator::kColorKeys)
    {
        // The number in the text is written out by hand and has to follow kColorKeys if that
        // changes.
        Scripting::RaiseMonoException(" Array needs to contain exactly 5 Colors for colorAnimation.");
        return;
    }
    ORLIM_SELF_OR_RETURN(animator, self)
    animator->SetColorAnimation(static_cast<const ColorRGBAf*>(scripting_array_element_ptr(value, 0, sizeof(ColorRGBAf))));
}

MonoArray* ParticleRenderer_Get_Custom_PropUvTiles(ReadOnlyScriptingObjectOfType<ParticleRenderer> self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    const int count = renderer->GetUVFrameCount();
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().rect, sizeof(RectT<float>), size_t(count));
    // Without frames there is no first element to take the address of, so the script gets an empty
    // array. That is also the answer for a grid of a single tile.
    if (count > 0)
        std::copy(&renderer->GetUVFrame(0), &renderer->GetUVFrame(0) + count,
                  static_cast<RectT<float>*>(scripting_array_element_ptr(array, 0, sizeof(RectT<float>))));
    return array;
}

void ParticleRenderer_Set_Custom_PropUvTiles(ReadOnlyScriptingObjectOfType<ParticleRenderer> self, MonoArray* value)
{
    // Null is refused, while an empty array is accepted: it removes the frames, and particles show
    // the whole texture again.
    if (value == nullptr)
    {
        Scripting::RaiseNullException("(null)");
        return;
    }
    ORLIM_SELF_OR_RETURN(renderer, self)
    const int count = LegacyArrayLength(value);
    // The rectangles are copied into the renderer, so later changes to the script's array have no
    // effect until it is assigned again.
    renderer->SetUVFrames(count > 0 ? static_cast<const RectT<float>*>(scripting_array_element_ptr(value, 0, sizeof(RectT<float>))) : nullptr, count);
}
