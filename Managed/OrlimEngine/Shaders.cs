using System;
using OrlimEngine.Rendering;

// The managed halves of Runtime/Export/Shader.bindings and ShaderVariantCollection.bindings.
namespace OrlimEngine
{
    public sealed partial class Shader
    {
        public static void SetGlobalColor(string propertyName, Color color) { SetGlobalColor(PropertyToID(propertyName), color); }
        public static void SetGlobalVector(string propertyName, Vector4 vec) { SetGlobalVector(PropertyToID(propertyName), vec); }
        public static void SetGlobalVector(int nameID, Vector4 vec)
        {
            Color color = new Color();
            color.r = vec.x; color.g = vec.y; color.b = vec.z; color.a = vec.w;
            SetGlobalColor(nameID, color);
        }
        public static void SetGlobalFloat(string propertyName, float value) { SetGlobalFloat(PropertyToID(propertyName), value); }
        public static void SetGlobalInt(string propertyName, int value) { SetGlobalFloat(PropertyToID(propertyName), value); }
        public static void SetGlobalTexture(string propertyName, Texture tex) { SetGlobalTexture(PropertyToID(propertyName), tex); }
        public static void SetGlobalMatrix(string propertyName, Matrix4x4 mat) { SetGlobalMatrix(PropertyToID(propertyName), mat); }
    }

    public partial class Material
    {
        // Derived engine materials (procedural ones) are made by the engine, not by this class.
        internal Material() {}
        public Material(string contents) { Internal_CreateWithString(this, contents); }
        public Material(Shader shader) { Internal_CreateWithShader(this, shader); }
        public Material(Material source) { Internal_CreateWithMaterial(this, source); }

        public Color color { get { return GetColor("_Color"); } set { SetColor("_Color", value); } }
        public Texture mainTexture { get { return GetTexture("_MainTex"); } set { SetTexture("_MainTex", value); } }

        public void SetColor(string propertyName, Color color) { SetColor(Shader.PropertyToID(propertyName), color); }
        public Color GetColor(string propertyName) { return GetColor(Shader.PropertyToID(propertyName)); }
        public void SetVector(string propertyName, Vector4 vector)
        {
            Color color = new Color();
            color.r = vector.x; color.g = vector.y; color.b = vector.z; color.a = vector.w;
            SetColor(propertyName, color);
        }
        public Vector4 GetVector(string propertyName)
        {
            Color color = GetColor(propertyName);
            Vector4 vector = new Vector4();
            vector.x = color.r; vector.y = color.g; vector.z = color.b; vector.w = color.a;
            return vector;
        }
        public void SetTexture(string propertyName, Texture texture) { SetTexture(Shader.PropertyToID(propertyName), texture); }
        public Texture GetTexture(string propertyName) { return GetTexture(Shader.PropertyToID(propertyName)); }
        public Vector2 GetTextureOffset(string propertyName) { Vector2 v; Internal_GetTextureOffset(propertyName, out v); return v; }
        public Vector2 GetTextureScale(string propertyName) { Vector2 v; Internal_GetTextureScale(propertyName, out v); return v; }
        public void SetMatrix(string propertyName, Matrix4x4 matrix) { SetMatrix(Shader.PropertyToID(propertyName), matrix); }
        public Matrix4x4 GetMatrix(string propertyName) { return GetMatrix(Shader.PropertyToID(propertyName)); }
        public void SetFloat(string propertyName, float value) { SetFloat(Shader.PropertyToID(propertyName), value); }
        public float GetFloat(string propertyName) { return GetFloat(Shader.PropertyToID(propertyName)); }
        public void SetInt(string propertyName, int value) { SetFloat(propertyName, value); }
        public int GetInt(string propertyName) { return (int)GetFloat(propertyName); }
        public bool HasProperty(string propertyName) { return HasProperty(Shader.PropertyToID(propertyName)); }
        public string GetTag(string tag, bool searchFallbacks) { return GetTag(tag, searchFallbacks, ""); }
    }

    public sealed partial class ShaderVariantCollection
    {
        public struct ShaderVariant
        {
            public Shader shader;
            public PassType passType;
            public string[] keywords;

            public ShaderVariant(Shader shader, PassType passType, params string[] keywords)
            {
                this.shader = shader;
                this.passType = passType;
                this.keywords = keywords;
                Internal_CheckVariant(shader, passType, keywords);
            }

            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
            static extern void Internal_CheckVariant(Shader shader, PassType passType, string[] keywords);
        }

        public ShaderVariantCollection() { Internal_Create(this); }
        public bool Add(ShaderVariant variant) { return AddInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Remove(ShaderVariant variant) { return RemoveInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Contains(ShaderVariant variant) { return ContainsInternal(variant.shader, variant.passType, variant.keywords); }
    }

    public sealed partial class ComputeShader
    {
        public void SetFloats(string name, params float[] values) { Internal_SetFloats(name, values); }
        public void SetInts(string name, params int[] values) { Internal_SetInts(name, values); }
    }

    // A GPU buffer of count elements of stride bytes; holds its native buffer until released.
    public sealed partial class ComputeBuffer : IDisposable
    {
        public ComputeBuffer(int count, int stride) : this(count, stride, ComputeBufferType.Default) {}
        public ComputeBuffer(int count, int stride, ComputeBufferType type)
        {
            m_Ptr = IntPtr.Zero;
            InitBuffer(count, stride, (uint)type);
        }
        ~ComputeBuffer() { Dispose(false); }

        public void Dispose() { Dispose(true); GC.SuppressFinalize(this); }
        public void Release() { Dispose(); }

        void Dispose(bool disposing)
        {
            DestroyBuffer();
            m_Ptr = IntPtr.Zero;
        }

        public void SetData(Array data) { InternalSetData(data, System.Runtime.InteropServices.Marshal.SizeOf(data.GetType().GetElementType())); }
        public void GetData(Array data) { InternalGetData(data, System.Runtime.InteropServices.Marshal.SizeOf(data.GetType().GetElementType())); }
    }
}
