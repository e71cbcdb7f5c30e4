#pragma once

// The state payloads of the components a network view can observe.

class BitstreamPacker;
class Transform;

// Local position, rotation and scale; true when something differs from the last state.
bool PackTransform(Transform& transform, BitstreamPacker& packer);
void UnpackTransform(Transform& transform, BitstreamPacker& packer);
