#pragma once

// What the render manager's camera-renderables hook draws between the records of a
// pass (projectors, halos), keyed by render queue.

struct CullResults;
namespace Techne { struct ShaderPassContext; }

class Renderable
{
public:
    virtual ~Renderable() {}
    virtual void RenderRenderable(const CullResults& results, Techne::ShaderPassContext& passContext) = 0;
};
