#pragma once

// A scene of named game objects with transforms, and components that write every
// hierarchy message they receive into one shared log, so tests see the global order.

#include <string>
#include <vector>
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Testing/LogCapture.h"

enum
{
    kMessageLogComponentClassID = 10,   // hears the hierarchy messages and "OnTransformChanged"
    kParentWatcherClassID = 14,         // hears the hierarchy messages only
    kDeactivateProbeClassID = 16,       // runs a callback when it is deactivated
    kBoxRendererClassID = 17,           // a renderer of a fixed local box that counts its draws
};

// Entries are "name:message", and "name:OnTransformChanged:mask" with the mask in hex.
std::vector<std::string>& HierarchyMessageLog();

class MessageLogComponent : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(MessageLogComponent, Orlim::Component, kMessageLogComponentClassID)
public:
    MessageLogComponent(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    static void InitializeClass();
    // Called on OnBeforeTransformParentChanged, to change the hierarchy mid-message.
    void (*onBeforeParentChanged)(MessageLogComponent& self) = nullptr;
    // Called on OnRectTransformDimensionsChange, as a layout that re-drives its rectangle.
    void (*onDimensionsChange)(MessageLogComponent& self) = nullptr;
    // Called on OnTransformChanged, after it is logged, as a listener that reads or moves transforms.
    void (*onTransformChanged)(MessageLogComponent& self) = nullptr;
};

class ParentWatcher : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(ParentWatcher, Orlim::Component, kParentWatcherClassID)
public:
    ParentWatcher(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    static void InitializeClass();
    // Called on OnTransformParentChanged, after it is logged.
    void (*onParentChanged)(ParentWatcher& self) = nullptr;
};

class DeactivateProbe : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(DeactivateProbe, Orlim::Component, kDeactivateProbeClassID)
public:
    DeactivateProbe(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    void Deactivate(Orlim::DeactivateOperation) override
    {
        if (onDeactivate != nullptr)
            onDeactivate(*this);
    }
    void (*onDeactivate)(DeactivateProbe& self) = nullptr;
};

class BoxRenderer : public Renderer
{
    ORLIM_DECLARE_OBJECT_CLASS(BoxRenderer, Renderer, kBoxRendererClassID)
public:
    BoxRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    void Render(int, const ChannelAssigns&) override { ++renders; }
    void UpdateLocalAABB() override { m_LocalAABB = localBox; }
    AABB localBox = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    int renders = 0;
};

class Scene
{
public:
    ~Scene();
    // An active game object with a transform, under the parent when one is given.
    Transform& Add(const char* name, Transform* parent = nullptr);
    // The same with a component that logs hierarchy messages (and "OnTransformChanged" when asked).
    Transform& AddLogged(const char* name, Transform* parent = nullptr, bool wantsChangeMessage = true);
    // The same with a rect transform, and a component that logs hierarchy and rect messages.
    UI::RectTransform& AddRect(const char* name, Transform* parent = nullptr, bool logged = true);
    template<class T> T& AddComponent(Transform& transform)
    {
        T* component = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        transform.GetGameObject().AddComponentInternal(component);
        return *component;
    }

private:
    Transform& AddWithTransform(const char* name, Transform* parent, int transformClassID);
    std::vector<Orlim::GameObject*> m_GameObjects;
};

std::vector<std::string> ChildNames(const Transform& transform);
// Number of logged records whose message contains the text.
int CountLogged(const TestLogCapture& log, const std::string& text);
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f);
void ExpectNear(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);
