using System;
using System.Collections.Generic;
using OrlimEngine;

// Script-side fixtures of the text binding tests: each calls the text classes as a script
// would and reports what came back, or which exception was thrown.
public static class TextBindingCases
{
    static string Run(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
    }

    static string Bytes(Color c) { return Math.Round(c.r * 255) + "," + Math.Round(c.g * 255) + "," + Math.Round(c.b * 255) + "," + Math.Round(c.a * 255); }

    static Color MakeColor(float r, float g, float b, float a) { Color c; c.r = r; c.g = g; c.b = b; c.a = a; return c; }

    public static string GUITextFields(GUIText text)
    {
        return Run(() => {
            text.text = "Score";
            text.alignment = (TextAlignment)65537;
            text.anchor = TextAnchor.LowerRight;
            text.lineSpacing = 1.5f;
            text.tabSize = 8;
            text.fontSize = 30;
            text.fontStyle = FontStyle.Bold;
            text.richText = false;
            text.color = MakeColor(2, -1, 0.5f, 1);
            Vector2 offset; offset.x = 3; offset.y = -4;
            text.Internal_SetPixelOffset(offset);
            Vector2 back;
            text.Internal_GetPixelOffset(out back);
            return text.text + "|" + (int)text.alignment + "|" + text.anchor + "|" + text.lineSpacing + "|" + text.tabSize + "|" + text.fontSize + "|" +
                   text.fontStyle + "|" + text.richText + "|" + Bytes(text.color) + "|" + (text.color.b == 128f / 255f) + "|" + back.x + "," + back.y;
        });
    }

    public static string GUITextMaterial(GUIText text)
    {
        return Run(() => {
            Material first = text.material;
            Material second = text.material;
            return (first == null ? "null" : "material") + "|" + (first == second) + "|" + (text.font == null ? "no font" : text.font.name);
        });
    }

    public static string GUITextFont(GUIText text, Font font)
    {
        return Run(() => { text.font = font; string named = text.font.name; text.font = null; return named + "|" + (text.font == null); });
    }

    public static string TextMeshFields(TextMesh mesh)
    {
        return Run(() => {
            mesh.alignment = (TextAlignment)65537;
            mesh.anchor = TextAnchor.MiddleCenter;
            mesh.color = MakeColor(2, -1, 0.5f, 1);
            mesh.characterSize = 2;
            mesh.offsetZ = -1;
            mesh.fontSize = 12;
            mesh.richText = false;
            return (int)mesh.alignment + "|" + mesh.anchor + "|" + Bytes(mesh.color) + "|" + mesh.characterSize + "|" + mesh.offsetZ + "|" + mesh.fontSize + "|" + mesh.richText;
        });
    }

    public static string TextMeshText(TextMesh mesh, string text) { return Run(() => { mesh.text = text; return mesh.text; }); }
    public static string TextMeshAlignment(TextMesh mesh, int alignment) { return Run(() => { mesh.alignment = (TextAlignment)alignment; return "set"; }); }

    public static string FontCalls(Font font)
    {
        return Run(() => {
            string before = font.characterInfo.Length + ":" + font.ascent + ":" + font.lineHeight + ":" + font.fontSize + ":" + font.dynamic;
            CharacterInfo info;
            bool hasA = font.GetCharacterInfo('a', out info, 0, FontStyle.Normal);
            string a = hasA + ":" + info.index + ":" + info.width + ":" + info.ascent + ":" + info.vert.m_Width;
            CharacterInfo missing;
            missing.index = 77;
            bool hasEuro = font.GetCharacterInfo((ushort)0x20AC, out missing, 0, FontStyle.Normal);
            string names;
            try { font.fontNames = new string[] { "X" }; names = "set"; } catch (Exception e) { names = e.GetType().Name; }
            CharacterInfo[] infos = new CharacterInfo[1];
            infos[0].index = 65; infos[0].width = 7; infos[0].flipped = true;
            font.characterInfo = infos;
            CharacterInfo[] back = font.characterInfo;
            string replaced = back.Length + ":" + back[0].index + ":" + back[0].width + ":" + back[0].flipped + ":" + back[0].ascent;
            font.characterInfo = new CharacterInfo[0];
            return before + "|" + a + "|" + hasEuro + ":" + missing.index + "|" + names + "|" + replaced + "|" + font.characterInfo.Length + "|" + font.HasCharacter('A');
        });
    }

    public static string DynamicFont(string name)
    {
        return Run(() => {
            Font font = Font.CreateDynamicFontFromOSFont(new string[] { name }, 18);
            font.RequestCharactersInTexture("Hi", 18, FontStyle.Normal);
            CharacterInfo info;
            bool has = font.GetCharacterInfo('H', out info, 18, FontStyle.Normal);
            font.fontNames = null;
            return font.dynamic + "|" + font.fontSize + "|" + has + ":" + info.size + ":" + (info.width > 0) + "|" + font.fontNames.Length + "|" + font.HasCharacter('\u4E2D');
        });
    }

    public static string Generate(Font font, string text, bool bestFit)
    {
        return Run(() => {
            TextGenerator generator = new TextGenerator();
            bool valid = generator.Populate_Internal_cpp(text, font, MakeColor(1, 0, 0, 1), 10, 1, 1, FontStyle.Normal, true, bestFit, 10, 40, 1, 1, false,
                                                         TextAnchor.UpperLeft, 100, 50, 0, 1, false);
            List<UIVertex> vertices = new List<UIVertex>(1000);
            UIVertex[] before = new UIVertex[0];
            generator.GetVerticesInternal(vertices);
            List<UICharInfo> characters = new List<UICharInfo>();
            generator.GetCharactersInternal(characters);
            List<UILineInfo> lines = new List<UILineInfo>();
            generator.GetLinesInternal(lines);
            UIVertex[] array = generator.GetVerticesArray();
            Rect extents = generator.rectExtents;
            string result = valid + "|" + generator.vertexCount + ":" + vertices.Count + ":" + array.Length + "|" + generator.characterCount + ":" + characters.Count +
                            "|" + generator.lineCount + ":" + lines.Count + ":" + lines[0].height + "|" + extents.m_Width + "x" + extents.m_Height +
                            "|" + generator.fontSizeUsedForBestFit + "|" + array[44].color.r + "," + array[44].color.g + "|" + before.Length;
            generator.Dispose();
            string disposed;
            try { int n = generator.vertexCount; disposed = "no exception " + n; } catch (Exception e) { disposed = e.GetType().Name + ":" + e.Message; }
            return result + "|" + disposed;
        });
    }

    public static string Lists(Font font)
    {
        return Run(() => {
            TextGenerator generator = new TextGenerator();
            generator.Populate_Internal_cpp("abc", font, MakeColor(1, 1, 1, 1), 10, 1, 1, FontStyle.Normal, true, false, 10, 40, 1, 1, false,
                                            TextAnchor.UpperLeft, 100, 50, 0, 1, false);
            List<UILineInfo> roomy = new List<UILineInfo>(8);
            roomy.Add(new UILineInfo()); roomy.Add(new UILineInfo()); roomy.Add(new UILineInfo());
            int capacity = roomy.Capacity;
            bool changedSeen = false;
            var enumerator = roomy.GetEnumerator();
            generator.GetLinesInternal(roomy);
            try { enumerator.MoveNext(); } catch (InvalidOperationException) { changedSeen = true; }
            string nullList;
            try { generator.GetVerticesInternal(null); nullList = "none"; } catch (Exception e) { nullList = e.GetType().Name + ":" + e.Message; }
            return roomy.Count + ":" + (roomy.Capacity == capacity) + ":" + changedSeen + "|" + nullList;
        });
    }
}
