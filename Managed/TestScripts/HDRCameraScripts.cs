using System.Collections.Generic;
using System.IO;
using OrlimEngine;

// The first effect of an HDR camera, the one that turns its picture into an LDR one: passes
// on what it is given, and says the formats it was handed.
public class PassingToLDR : VezeVezozazuv
{
    public static List<string> s_Seen = new List<string>();

    [ImageEffectTransformsToLDR]
    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        s_Seen.Add("to LDR " + source.format + " " + (destination != null ? destination.format.ToString() : "screen"));
        Graphics.Blit(source, destination);
    }
}

// The effect after it: halves the picture it is given, so that what the LDR picture clipped
// shows.
public class HalvingAfterLDR : VezeVezozazuv
{
    public static Material s_Halve;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        PassingToLDR.s_Seen.Add("after " + source.format);
        Graphics.Blit(source, destination, s_Halve);
    }
}

// A quad drawn at 1.6 times full red into the 64 x 64 target of a camera, through both
// effects: with HDR on ("hdr-on.png") and off ("hdr-on-after.png"). Lines to "hdr-on.txt".
public class HDRCameraShot : VezeVezozazuv
{
    public const string kHalve =
        "Shader \"Test/Halve\" {\n" +
        "Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n" +
        "SubShader { Pass { Cull Off ZTest Always ZWrite Off\n" +
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" +
        "varying vec2 v_UV;\n" +
        "#ifdef VERTEX\n" +
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }\n" +
        "#endif\n" +
        "#ifdef FRAGMENT\n" +
        "uniform sampler2D _MainTex;\n" +
        "void main() { gl_FragColor = vec4(texture2D(_MainTex, v_UV).rgb * 0.5, 1.0); }\n" +
        "#endif\n" +
        "\" }\n" +
        "SubProgram \"glcore \" { \"!!GL3x\n" +
        "#version 330\n" +
        "#ifdef VERTEX\n" +
        "in vec4 _glesVertex;\n" +
        "in vec4 _glesMultiTexCoord0;\n" +
        "uniform mat4 glstate_matrix_mvp;\n" +
        "out vec2 v_UV;\n" +
        "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; v_UV = _glesMultiTexCoord0.xy; }\n" +
        "#endif\n" +
        "#ifdef FRAGMENT\n" +
        "uniform sampler2D _MainTex;\n" +
        "in vec2 v_UV;\n" +
        "out vec4 fragColor;\n" +
        "void main() { fragColor = vec4(texture(_MainTex, v_UV).rgb * 0.5, 1.0); }\n" +
        "#endif\n" +
        "\" } } } } }\n";

    int m_Frames;

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 2)
        {
            string report = "";
            try { report = Shoot(); }
            catch (System.Exception e) { report = e.ToString(); }
            File.WriteAllText(Application.dataPath + "/hdr-on.txt", report);
        }
        if (m_Frames == 4)
            Application.Quit();
    }

    static string Shoot()
    {
        HalvingAfterLDR.s_Halve = new Material(kHalve);
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        quad.transform.localScale = new Vector3(1, 1, 1);
        Material bright = new Material(FlatColourShader.Source("Bright", "1.6, 0.0, 0.0"));
        quad.GetComponent<Renderer>().sharedMaterial = bright;
        Camera camera = TargetShot.MakeEye();
        camera.backgroundColor = new Color(0, 0, 1, 1);
        camera.gameObject.AddComponent<PassingToLDR>();
        camera.gameObject.AddComponent<HalvingAfterLDR>();
        camera.hdr = true;
        TargetShot.Render(camera, "hdr-on");
        string seen = "on: " + string.Join(", ", PassingToLDR.s_Seen.ToArray());
        PassingToLDR.s_Seen.Clear();
        camera.hdr = false;
        TargetShot.Render(camera, "hdr-on-after");
        return seen + "\noff: " + string.Join(", ", PassingToLDR.s_Seen.ToArray()) + "\n";
    }
}

// The HDR camera through both effects as above, shot into "hdr-idle.png", then left to draw
// two frames and switched off while the game plays on for thirty more: the pool in time
// destroys the pictures the effects used. Lines to "hdr-idle.txt".
public class HDRCameraShotThenIdle : VezeVezozazuv
{
    int m_Frames;
    Camera m_Camera;

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 2)
        {
            string report = "shot\n";
            try
            {
                HalvingAfterLDR.s_Halve = new Material(HDRCameraShot.kHalve);
                GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
                quad.GetComponent<Renderer>().sharedMaterial = new Material(FlatColourShader.Source("Bright", "1.6, 0.0, 0.0"));
                m_Camera = TargetShot.MakeEye();
                m_Camera.gameObject.AddComponent<PassingToLDR>();
                m_Camera.gameObject.AddComponent<HalvingAfterLDR>();
                m_Camera.hdr = true;
                TargetShot.Render(m_Camera, "hdr-idle");
            }
            catch (System.Exception e) { report = e.ToString(); }
            File.WriteAllText(Application.dataPath + "/hdr-idle.txt", report);
        }
        if (m_Frames == 4 && m_Camera != null)
            m_Camera.enabled = false;
        if (m_Frames == 34)
        {
            File.AppendAllText(Application.dataPath + "/hdr-idle.txt", "idle\n");
            Application.Quit();
        }
    }
}
