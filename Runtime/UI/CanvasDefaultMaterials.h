#pragma once

// The materials canvas elements draw with when they name none: made once from the
// shaders "UI/Default" and "UI/Default Font" and kept for the process.

namespace Orlim { class Material; }

namespace UI
{
// Null while the shader cannot be found; asked again at the next call. One that was
// destroyed is made again.
Orlim::Material* GetDefaultUIMaterial();
Orlim::Material* GetDefaultUITextMaterial();
}
