#pragma once

// Canvas scenes for the UI tests: game objects with rect transforms, components added
// as scripts and loading add them (requirements, reset, awake, activation), a screen of
// a chosen size, and a tag manager with its default sorting layer.

#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/TextRendering/UIVertex.h"

class Mesh;
class TagManager;
struct SortingLayerEntry;

// A screen whose size the test sets.
class TestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int width = 800;
    int height = 600;
};

class UIScene
{
public:
    UIScene();
    ~UIScene();

    // An active game object with a rect transform (or a plain transform), under the parent.
    Orlim::GameObject& AddObject(const char* name, Orlim::GameObject* parent = nullptr, bool rectTransform = true);
    Orlim::Component& Add(Orlim::GameObject& gameObject, int classID);
    template<class T> T& Add(Orlim::GameObject& gameObject) { return static_cast<T&>(Add(gameObject, T::GetClassIDStatic())); }
    static UI::RectTransform& Rect(Orlim::GameObject& gameObject);
    void SetSortingLayers(const std::vector<SortingLayerEntry>& layers);

    TestScreen& screen;
    TagManager& tags;

private:
    std::vector<int> m_Roots;
};

// Messages the log component heard, as "name:message".
std::vector<std::string>& UIMessageLog();
// Run after the log component heard a message, as a script's handler would: it may
// destroy what the engine is still using. "OnCanvasHierarchyChanged" and
// "OnRectTransformRemoved" reach only it.
std::function<void(Orlim::Component&, const char*)>& UIMessageHook();
// Sets the hook to destroy the victim at once, and free it, the first time the listener's
// log component hears the message; the count says how often it did.
void DestroyOnceOnHearing(const char* message, Orlim::GameObject& listener, Object& victim, int& count);
// Adds the component that logs "OnRectTransformDimensionsChange" and "OnCanvasGroupChanged".
void AddDimensionsLog(UIScene& scene, Orlim::GameObject& gameObject);

// A quad of four vertices at the corners of the rectangle.
void MakeQuad(UI::UIVertex vertices[4], float x, float y, float width, float height);

// Every index of the batch mesh names one of its vertices, every sub-mesh lies inside the
// index buffer and the sub-meshes account for all of it.
void ExpectBatchIndicesInside(const Mesh& mesh);
