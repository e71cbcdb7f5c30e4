using System;

namespace OrlimEngine
{
    // The texture formats a procedural output reports.
    public enum TextureFormat { Alpha8 = 1, ARGB4444 = 2, RGB24 = 3, RGBA32 = 4, ARGB32 = 5, RGB565 = 7, DXT1 = 10, DXT5 = 12, PVRTC_RGB4 = 32, PVRTC_RGBA4 = 33, ETC_RGB4 = 34 }

    public enum ProceduralPropertyType { Boolean = 0, Float = 1, Vector2 = 2, Vector3 = 3, Vector4 = 4, Color3 = 5, Color4 = 6, Enum = 7, Texture = 8 }

    // One input of a procedural material as scripts see it; the engine fills the fields in this order.
    public sealed class ProceduralPropertyDescription
    {
        public string name;
        public string label;
        public string group;
        public ProceduralPropertyType type;
        public bool hasRange;
        public float minimum;
        public float maximum;
        public float step;
        public string[] enumOptions;
        public string[] componentLabels;
    }

    public sealed partial class ProceduralMaterial
    {
        public void SetProceduralVector(string inputName, Vector4 inputVector) { INTERNAL_CALL_SetProceduralVector(inputName, ref inputVector); }
        public void SetProceduralColor(string inputName, Color inputColor) { INTERNAL_CALL_SetProceduralColor(inputName, ref inputColor); }
    }
}
