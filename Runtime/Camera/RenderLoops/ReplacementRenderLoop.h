#pragma once

// Objects drawn without lights: with a replacement shader whose sub-shader is chosen per
// object by a tag (the camera's depth-normals texture, by "RenderType"), or depth only
// through each object's shadow caster pass (the camera's depth texture). Either from the
// culling output or from a render loop's records.

#include <string>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/VisibleNode.h"

struct ShaderReplaceData;

void RenderSceneShaderReplacement(const dynamic_array<VisibleNode>& nodes, Shader* shader, const std::string& tagName,
                                  Techne::ShaderPassContext& passContext);
void RenderSceneShaderReplacement(const dynamic_array<VisibleNode>& nodes, const ShaderReplaceData& replace,
                                  Techne::ShaderPassContext& passContext);
void RenderSceneShaderReplacement(const RenderObjectDataContainer& records, Shader* shader, const std::string& tagName,
                                  Techne::ShaderPassContext& passContext);
// Queues above 2500 and objects without a shadow caster pass are left out.
void RenderSceneDepthPass(const dynamic_array<VisibleNode>& nodes, const ShaderReplaceData& replace, bool noBatching,
                          Techne::ShaderPassContext& passContext);
void RenderSceneDepthPass(const RenderObjectDataContainer& records, const ShaderReplaceData& replace, bool noBatching,
                          Techne::ShaderPassContext& passContext);
