#pragma once

// The state payloads of the components a network view can observe.

class Animation;
class BitstreamPacker;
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
