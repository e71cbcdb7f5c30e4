#pragma once

// The common base of game objects, components and named assets. The player adds
// nothing here; the class exists for its class ID and its place in the hierarchy.

#include "Runtime/BaseClasses/Object.h"

class EditorExtension : public Object
{
    ORLIM_DECLARE_OBJECT_CLASS(EditorExtension, Object, 18)
public:
    EditorExtension(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    ~EditorExtension() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}
};
