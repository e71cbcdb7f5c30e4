using System;
using System.Collections;
using System.Collections.Generic;
using OrlimEngine;

// Script classes whose fields the serializer tests store, read and describe.

public class SmallFields : VezeVezozazuv
{
    public bool b = true;
    public int i = 0x01020304;
    public string s = "ab";
    public byte[] a = { 1, 2, 3, 4, 5 };
}

[Serializable] public class NotNested { public int value; }
public class PlainNotSerializable { public int value; }
[Serializable] public abstract class AbstractNested { public int value; }
[Serializable] public class SelfReferencing { public int value = 1; public SelfReferencing next; }
public enum LongEnum : long { A, B }

public class FieldRules : VezeVezozazuv
{
    public int publicField = 1;
    [SerializeField] private int privateSerialized = 2;
    private int privateNot = 3;
    protected int protectedNot = 4;
    public static int staticField = 5;
    public readonly int readOnlyField = 6;
    [NonSerialized] public int notSerialized = 7;
    public const int constant = 8;
    public Action callback;
    public Dictionary<int, int> dictionary;
    public int[][] jagged;
    public int[,] multi;
    public Hashtable hashtable;
    public PlainNotSerializable plain;
    public AbstractNested abstractNested;
    public SelfReferencing selfReferencing;
    public LongEnum longEnum;
    public int last = 9;
    public int Sum() { return privateSerialized + privateNot + protectedNot; }
}

[SerializePrivateVariables]
public class PrivateVariables : VezeVezozazuv
{
    private int hidden = 4;
    public int Hidden() { return hidden; }
}

public class BaseScript : VezeVezozazuv { public int baseValue = 1; }
public class DerivedScript : BaseScript { public int derivedValue = 2; }

[Serializable] public class CycleA { public int a = 1; public string s = "a"; public CycleB b; }
[Serializable] public class CycleB { public int b = 2; public CycleA a; public int[] numbers; }
public class CycleHolder : VezeVezozazuv { public CycleA root; }

public enum ByteEnum : byte { A, B, C }
public enum IntEnum { X = 5, Y = 70000 }

[Serializable]
public struct NestedStruct
{
    public int x;
    public float y;
}

[Serializable]
public class NestedClass
{
    public int x = 11;
    public string name = "n";
    public OrlimEngine.Object reference;
}

public class AllKinds : VezeVezozazuv
{
    public bool flag;
    public char letter;
    public sbyte s8;
    public byte u8;
    public short s16;
    public ushort u16;
    public int s32;
    public uint u32;
    public long s64;
    public ulong u64;
    public float f;
    public double d;
    public ByteEnum byteEnum;
    public IntEnum intEnum;
    public string text;
    public Vector2 v2;
    public Vector3 v3;
    public Vector4 v4;
    public Quaternion q;
    public Rect rect;
    public Matrix4x4 matrix;
    public Bounds bounds;
    public Color color;
    public Color32 color32;
    public LayerMask mask;
    public OrlimEngine.Object reference;
    public NestedStruct nestedStruct;
    public NestedClass nestedClass;
    public int[] ints;
    public List<float> floats;
    public string[] strings;
    public bool[] bools;
    public short[] shorts;
    public Vector3[] vectors;
    public List<OrlimEngine.Object> references;
    public NestedClass[] nestedArray;
    public List<NestedStruct> nestedList;

    public void Fill()
    {
        flag = true; letter = (char)0x263A; s8 = -5; u8 = 250; s16 = -30000; u16 = 60000;
        s32 = -123456789; u32 = 4000000000; s64 = -9000000000000L; u64 = 18000000000000000000UL;
        f = 1.5f; d = 2.25; byteEnum = ByteEnum.C; intEnum = IntEnum.Y; text = "h\u00e9llo";
        v2.x = 1; v2.y = 2; v3 = new Vector3(3, 4, 5); v4.x = 6; v4.w = 9; q.x = 0.5f; q.w = 1;
        rect.m_XMin = 1; rect.m_Height = 4; matrix.m00 = 1; matrix.m01 = 2; matrix.m10 = 3; matrix.m33 = 16;
        bounds.m_Center = new Vector3(1, 1, 1); bounds.m_Extents = new Vector3(2, 2, 2);
        color.r = 0.25f; color.a = 1; color32.r = 1; color32.g = 2; color32.b = 3; color32.a = 4; mask.m_Mask = 0x55;
        nestedStruct.x = 7; nestedStruct.y = 8.5f;
        nestedClass = new NestedClass(); nestedClass.x = 12; nestedClass.name = "nested";
        ints = new int[] { 1, 2, 3 }; floats = new List<float> { 0.5f, 1.5f }; strings = new string[] { "a", "bc", "" };
        bools = new bool[] { true, false, true }; shorts = new short[] { -1, 2, -3 }; vectors = new Vector3[] { new Vector3(1, 2, 3) };
        references = new List<OrlimEngine.Object>();
        nestedArray = new NestedClass[] { new NestedClass(), new NestedClass() }; nestedArray[1].x = 99;
        nestedList = new List<NestedStruct>(); NestedStruct element = new NestedStruct(); element.x = 3; nestedList.Add(element);
    }

    public void SetReference(OrlimEngine.Object target)
    {
        reference = target; references.Add(target); references.Add(null); nestedClass.reference = target;
    }

    static string Join<T>(IEnumerable<T> items)
    {
        if (items == null) return "null";
        List<string> parts = new List<string>();
        foreach (T item in items) parts.Add(item == null ? "null" : item.ToString());
        return "[" + string.Join(",", parts.ToArray()) + "]";
    }

    static string Id(OrlimEngine.Object o) { return (object)o == null ? "null" : o.GetInstanceID().ToString(); }

    public string Dump()
    {
        List<string> nested = new List<string>();
        if (nestedArray != null) foreach (NestedClass n in nestedArray) nested.Add(n.x + "/" + n.name);
        List<string> structs = new List<string>();
        if (nestedList != null) foreach (NestedStruct n in nestedList) structs.Add(n.x + "/" + n.y);
        List<string> refs = new List<string>();
        if (references != null) foreach (OrlimEngine.Object o in references) refs.Add(Id(o));
        return string.Join("|", new string[] {
            flag.ToString(), ((int)letter).ToString(), s8.ToString(), u8.ToString(), s16.ToString(), u16.ToString(), s32.ToString(), u32.ToString(),
            s64.ToString(), u64.ToString(), f.ToString(), d.ToString(), byteEnum.ToString(), intEnum.ToString(), text,
            v2.x + "," + v2.y, v3.x + "," + v3.y + "," + v3.z, v4.x + "," + v4.w, q.x + "," + q.w, rect.m_XMin + "," + rect.m_Height,
            matrix.m00 + "," + matrix.m01 + "," + matrix.m10 + "," + matrix.m33, bounds.m_Center.x + "," + bounds.m_Extents.z,
            color.r + "," + color.a, color32.r + "," + color32.g + "," + color32.b + "," + color32.a, mask.m_Mask.ToString(), Id(reference),
            nestedStruct.x + "," + nestedStruct.y, nestedClass == null ? "null" : nestedClass.x + "," + nestedClass.name + "," + Id(nestedClass.reference),
            Join(ints), Join(floats), Join(strings), Join(bools), Join(shorts), vectors == null ? "null" : vectors.Length + ":" + vectors[0].z,
            Join(refs), Join(nested), Join(structs) });
    }
}

public class StringHolder : VezeVezozazuv
{
    public string text;
    public string[] texts;
}

public class Collections : VezeVezozazuv
{
    public int[] ints;
    public List<int> list;
    public byte[] bytes;
    public sbyte[] signedBytes;
    public string[] strings;
    public NestedClass[] nested;
    public List<NestedClass> nestedList;
}

public class References : VezeVezozazuv
{
    public OrlimEngine.Object anything;
    public GameObject target;
    public new Transform transform;
    public GameObject[] gameObjects;
    public NestedClass nested;
    public int number;
}

public class NumbersOnly : VezeVezozazuv
{
    public int number;
    public string text;
    public Vector3 position;
    public NotNestedHolder holder;
}
[Serializable] public class NotNestedHolder { public int value; public string name; }

[Serializable]
public class CountedNested : ISerializationCallbackReceiver
{
    public int x = 3;
    [NonSerialized] public int before;
    [NonSerialized] public int after;
    public void OnBeforeSerialize() { before++; }
    public void OnAfterDeserialize() { after++; }
}

public class CallbackCounter : VezeVezozazuv, ISerializationCallbackReceiver
{
    public int value = 1;
    public CountedNested nested;
    [NonSerialized] public int before;
    [NonSerialized] public int after;
    [NonSerialized] public int nestedAfterSeenAtAfter = -1;
    public void OnBeforeSerialize() { before++; }
    public void OnAfterDeserialize() { after++; nestedAfterSeenAtAfter = nested != null ? nested.after : -1; }
}

public class ThrowingCallback : VezeVezozazuv, ISerializationCallbackReceiver
{
    public int value = 1;
    public int second = 2;
    public void OnBeforeSerialize() { throw new InvalidOperationException("before"); }
    public void OnAfterDeserialize() { throw new InvalidOperationException("after"); }
}

// Two versions of one script's stored layout: version 2 renamed, retyped and added fields.
public class SettingsVersion1 : VezeVezozazuv
{
    public int speed = 3;
    public float ratio = 2.5f;
    public int count = 7;
    public long big = 5;
    public int flagged = 4;
    public string title = "one";
    public int[] values = { 1, 2, 3 };
    public int removed = 99;
    public int label = 12;
    public LayerMask mask;
}

public class SettingsVersion2 : VezeVezozazuv
{
    public float speed = -1;
    public int ratio = -1;
    public double count = -1;
    public int big = -1;
    public bool flagged;
    public string title = "two";
    public float[] values;
    public int added = 42;
    public string label = "kept";
    public LayerMask mask;
}

// The sample game's settings, written into level0 by the data folder writer.
public class GameSettings : VezeVezozazuv
{
    public string playerName = "";
    public int lives;
    public float speed;
    public Vector3 spawnPoint;
    public int[] levels;
}

public class SwappedFields : VezeVezozazuv
{
    public long big;
    public Color32 c32;
    public Color color;
    public string s;
    public short sh;
    public int[] arr;
    public CycleA cycle;
}

// Twenty fields of mixed kinds, for the serializer's benchmark.
public class BenchmarkFields : VezeVezozazuv
{
    public int a, b;
    public float c, d;
    public bool e;
    public byte f;
    public short g;
    public long h;
    public double i;
    public string label, category;
    public Vector3 position;
    public Quaternion rotation;
    public Color color;
    public IntEnum mode;
    public int[] ids;
    public List<float> weights;
    public NestedStruct point;
    public NestedClass child;
    public OrlimEngine.Object target;

    public void Fill(int seed)
    {
        a = seed; b = seed * 3; c = seed * 0.5f; d = -seed; e = (seed & 1) != 0; f = (byte)seed; g = (short)seed; h = seed * 100000L; i = seed / 7.0;
        label = "object" + seed; category = "Player"; position = new Vector3(seed, 1, 2); rotation.w = 1; color.r = 1; color.a = 0.5f; mode = IntEnum.Y;
        ids = new int[] { seed, seed + 1, seed + 2, seed + 3 }; weights = new List<float> { 0.25f, 0.75f };
        point.x = seed; point.y = 2; child = new NestedClass(); child.x = seed;
    }
}

// The curve case of the serializer benchmark: a few numbers around curves of eight
// keys, an array of two more and a rect offset.
public class BenchmarkCurveFields : VezeVezozazuv
{
    public int id;
    public AnimationCurve speed, height;
    public RectOffset padding;
    public AnimationCurve[] extra;
    public float weight;

    public void Fill(int seed)
    {
        id = seed; weight = seed * 0.25f;
        speed = Curve(seed, 8); height = Curve(seed + 1, 8);
        padding = new RectOffset(seed, 1, 2, 3);
        extra = new AnimationCurve[] { Curve(seed + 2, 4), Curve(seed + 3, 4) };
    }

    static AnimationCurve Curve(int seed, int keys)
    {
        Keyframe[] frames = new Keyframe[keys];
        for (int k = 0; k < keys; ++k)
            frames[k] = CurveText.Key(k, seed + k);
        return new AnimationCurve(frames);
    }
}

public class GradientHolder : VezeVezozazuv
{
    public Gradient gradient;
    public Gradient[] gradients;
}

public class GUIStyleHolder : VezeVezozazuv
{
    public int before = 3;
    public GUIStyle style;
    public GUIStyle[] styles;
    public int after = 7;
}

// An engine curve and a rect offset between two plain fields: the curve's key count
// decides where every later field starts.
public class CurveAndOffsetFields : VezeVezozazuv
{
    public int before = 3;
    public AnimationCurve curve;
    public RectOffset offset;
    public int after = 7;

    public void Fill()
    {
        Keyframe key = new Keyframe();
        key.m_Time = 0.5f; key.m_Value = 2f; key.m_InTangent = -1f; key.m_OutTangent = 4f;
        curve = new AnimationCurve(key);
        curve.preWrapMode = WrapMode.Loop;
        curve.postWrapMode = WrapMode.PingPong;
        offset = new RectOffset(1, 2, 3, 4);
    }

    public string Dump()
    {
        return before + "|" + CurveText.Of(curve) + "|" + CurveText.Of(offset) + "|" + after;
    }
}

// Arrays and lists of curves and offsets, null elements among them.
public class CurveCollections : VezeVezozazuv
{
    public AnimationCurve[] curves;
    public List<RectOffset> offsets;

    public void Fill()
    {
        curves = new AnimationCurve[3];
        curves[0] = new AnimationCurve(CurveText.Key(0, 1), CurveText.Key(1, 3), CurveText.Key(2, -5));
        curves[2] = new AnimationCurve();
        curves[2].postWrapMode = WrapMode.Loop;
        offsets = new List<RectOffset> { new RectOffset(5, 6, 7, 8), null, new RectOffset(-1, 0, 0, 9) };
    }

    public string Dump()
    {
        string text = "";
        if (curves != null) foreach (AnimationCurve c in curves) text += CurveText.Of(c) + ";";
        text += "|";
        if (offsets != null) foreach (RectOffset o in offsets) text += CurveText.Of(o) + ";";
        return text;
    }
}

public static class CurveText
{
    public static Keyframe Key(float time, float value)
    {
        Keyframe key = new Keyframe();
        key.m_Time = time; key.m_Value = value; key.m_InTangent = value * 0.5f; key.m_OutTangent = -value;
        return key;
    }

    public static string Of(AnimationCurve curve)
    {
        if (curve == null) return "null";
        string text = curve.preWrapMode + "," + curve.postWrapMode;
        foreach (Keyframe key in curve.keys)
            text += "," + key.m_Time + ":" + key.m_Value + ":" + key.m_InTangent + ":" + key.m_OutTangent;
        return text;
    }

    public static string Of(RectOffset offset)
    {
        return offset == null ? "null" : offset.left + "," + offset.right + "," + offset.top + "," + offset.bottom;
    }
}

// The script of the stored-file fixture: one field keeps its type tree short.
public class OneCounter : VezeVezozazuv
{
    public int count = 7;
}

// A collection of every engine value type and of the wider numbers: what a game keeps
// in a path of points, a palette or a table of masks.
public class ValueArrays : VezeVezozazuv
{
    public Vector2[] points;
    public Vector4[] planes;
    public Quaternion[] turns;
    public Rect[] rects;
    public Matrix4x4[] matrices;
    public Bounds[] bounds;
    public Color[] colors;
    public Color32[] colors32;
    public LayerMask[] masks;
    public double[] doubles;
    public long[] longs;
    public uint[] uints;
    public ulong[] ulongs;
    public ushort[] ushorts;

    public void Fill()
    {
        points = new Vector2[2]; points[0].x = 1; points[0].y = 2; points[1].x = -3; points[1].y = 4.5f;
        planes = new Vector4[1]; planes[0].x = 1; planes[0].y = 2; planes[0].z = 3; planes[0].w = 4;
        turns = new Quaternion[1]; turns[0].x = 0.5f; turns[0].w = 1;
        rects = new Rect[1]; rects[0].m_XMin = 1; rects[0].m_YMin = 2; rects[0].m_Width = 3; rects[0].m_Height = 4;
        matrices = new Matrix4x4[1]; matrices[0].m00 = 1; matrices[0].m10 = 2; matrices[0].m01 = 3; matrices[0].m33 = 16;
        bounds = new Bounds[1]; bounds[0].m_Center = new Vector3(1, 2, 3); bounds[0].m_Extents = new Vector3(4, 5, 6);
        colors = new Color[1]; colors[0].r = 0.25f; colors[0].g = 0.5f; colors[0].b = 0.75f; colors[0].a = 1;
        colors32 = new Color32[2]; colors32[0].r = 1; colors32[0].g = 2; colors32[0].b = 3; colors32[0].a = 4; colors32[1].a = 255;
        masks = new LayerMask[1]; masks[0].m_Mask = 0x55;
        doubles = new double[] { 2.25 };
        longs = new long[] { -2 };
        uints = new uint[] { 4000000000 };
        ulongs = new ulong[] { 18000000000000000000UL };
        ushorts = new ushort[] { 60000, 2, 3 };
    }

    static string Join<T>(T[] items, Func<T, string> text)
    {
        if (items == null) return "null";
        List<string> parts = new List<string>();
        foreach (T item in items) parts.Add(text(item));
        return "[" + string.Join(";", parts.ToArray()) + "]";
    }

    public string Dump()
    {
        return string.Join("|", new string[] {
            Join(points, p => p.x + "," + p.y),
            Join(planes, p => p.x + "," + p.y + "," + p.z + "," + p.w),
            Join(turns, q => q.x + "," + q.y + "," + q.z + "," + q.w),
            Join(rects, r => r.m_XMin + "," + r.m_YMin + "," + r.m_Width + "," + r.m_Height),
            Join(matrices, m => m.m00 + "," + m.m10 + "," + m.m01 + "," + m.m11 + "," + m.m33),
            Join(bounds, b => b.m_Center.x + "," + b.m_Center.z + "," + b.m_Extents.x + "," + b.m_Extents.z),
            Join(colors, c => c.r + "," + c.g + "," + c.b + "," + c.a),
            Join(colors32, c => c.r + "," + c.g + "," + c.b + "," + c.a),
            Join(masks, m => m.m_Mask.ToString()),
            Join(doubles, d => d.ToString()),
            Join(longs, l => l.ToString()),
            Join(uints, u => u.ToString()),
            Join(ulongs, u => u.ToString()),
            Join(ushorts, u => u.ToString()) });
    }
}
