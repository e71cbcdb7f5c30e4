#pragma once

// What a renderer asks of the scene culling walks: its membership, its node's fields and
// its bounds. The camera level registers its scene when the program loads; the base class
// answers as a player without one, which refuses every renderer.

#include "Runtime/Camera/SceneNode.h"

class BaseRenderer;
class AABB;

class IRendererSceneLink
{
public:
    virtual ~IRendererSceneLink() {}

    // The new node's index, or -1 while additions are refused.
    virtual int AddRenderer(BaseRenderer* renderer) { (void)renderer; return -1; }
    // The removed node's renderer, or null for a handle out of range.
    virtual BaseRenderer* RemoveRenderer(int handle) { (void)handle; return nullptr; }
    // Only for a handle AddRenderer gave.
    virtual SceneNode& GetNode(int handle) { (void)handle; return m_NoNode; }
    virtual void SetBounds(int handle, const AABB& bounds) { (void)handle; (void)bounds; }
    virtual void QueueDirtyBounds(int handle) { (void)handle; }
    // A renderer being destroyed: a pass that still holds it lets it go.
    virtual void RendererDestroyed(const BaseRenderer* renderer) { (void)renderer; }

private:
    SceneNode m_NoNode;
};

// Never null: without a registered scene, the answers of a player without one.
IRendererSceneLink& GetRendererSceneLink();
// Null restores the answers of a player without a scene.
void SetRendererSceneLink(IRendererSceneLink* link);
