#include "Runtime/Shaders/GraphicsHelper.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    void CopyVector(const Vector4f& v, float* target)
    {
        target[0] = v.x;
        target[1] = v.y;
        target[2] = v.z;
        target[3] = v.w;
    }
}

namespace GraphicsHelper
{
void SetBlendState(GfxDevice& device, const DeviceBlendState* state, const Techne::FloatVal& alphaRef, const Techne::PropertySheet* props,
                   const Techne::ShaderPassContext& context)
{
    if (device.IsRecording())
        device.RecordSetBlendState(state, alphaRef, props, context);
    else
        device.SetBlendState(state, alphaRef.Get(props, context));
}

void SetFFMaterial(GfxDevice& device, const Techne::VectorVal& ambient, const Techne::VectorVal& diffuse, const Techne::VectorVal& specular,
                   const Techne::VectorVal& emissive, const Techne::FloatVal& shininess, const Techne::PropertySheet* props,
                   const Techne::ShaderPassContext& context)
{
    if (device.IsRecording())
    {
        device.RecordSetFFMaterial(ambient, diffuse, specular, emissive, shininess, props, context);
        return;
    }
    GfxMaterialParams material;
    CopyVector(ambient.Get(props, context), material.ambient);
    CopyVector(diffuse.Get(props, context), material.diffuse);
    CopyVector(specular.Get(props, context), material.specular);
    CopyVector(emissive.Get(props, context), material.emissive);
    material.shininess = shininess.Get(props, context);
    device.SetFFMaterial(material);
}

void SetFFColor(GfxDevice& device, const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context)
{
    if (device.IsRecording())
    {
        device.RecordSetFFColor(color, props, context);
        return;
    }
    const Vector4f value = color.Get(props, context);
    device.SetFFColor(ColorRGBAf(value.x, value.y, value.z, value.w));
}

void EnableFFFog(GfxDevice& device, FogMode mode, const Techne::FloatVal& start, const Techne::FloatVal& end, const Techne::FloatVal& density,
                 const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context)
{
    if (device.IsRecording())
    {
        device.RecordEnableFFFog(mode, start, end, density, color, props, context);
        return;
    }
    GfxFogParams fog;
    fog.mode = int(mode);
    CopyVector(color.Get(props, context), fog.color);
    fog.start = start.Get(props, context);
    fog.end = end.Get(props, context);
    fog.density = density.Get(props, context);
    device.EnableFFFog(fog);
}
}
