#pragma once

// The state payloads of the components a network view can observe.

class Animation;
class BitstreamPacker;
class VezeVezozazuv;
struct NetworkMessageInfo;
typedef struct _MonoObject MonoObject;
class Rigidbody;
class Transform;

// Local position, rotation and scale; true when something differs from the last state.
bool PackTransform(Transform& transform, BitstreamPacker& packer);
void UnpackTransform(Transform& transform, BitstreamPacker& packer);

// Position, rotation, velocity and angular velocity through the physics module; packs
// nothing (false) while the module is absent.
bool SerializeRigidbody(Rigidbody& body, BitstreamPacker& packer);

// Enabled flag, weight and time of every animation state, in the component's order;
// the count is not sent. Packs nothing (false) while the animation module is absent.
bool SerializeAnimation(Animation& animation, BitstreamPacker& packer);

// Whatever the script's OnSerializeNetworkView writes or reads, through a managed
// "BitStream" bound to the packer for the call only; nothing without an active game
// object, an instance or the method (or before the script bindings set their binder).
bool SerializeMono(VezeVezozazuv& script, BitstreamPacker& packer, const NetworkMessageInfo& info);

// The script bindings make the managed stream of a packer and clear it after the call.
struct ScriptBitStreamBinder
{
    MonoObject* (*bind)(BitstreamPacker& packer);
    void (*clear)(MonoObject* stream);
};
void SetScriptBitStreamBinder(const ScriptBitStreamBinder& binder);
