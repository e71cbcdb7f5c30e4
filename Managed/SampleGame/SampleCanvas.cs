using System.Collections.Generic;
using OrlimEngine;

// On the overlay canvas: just before the canvases draw, lays out the frame count and the
// stack contacts the thrower counted in the built-in font into the text element, and the
// picture into the image element, at the window's top left and top right.
public class SampleCanvas : VezeVezozazuv
{
    [SerializeField] CanvasRenderer m_Text;
    [SerializeField] CanvasRenderer m_Image;
    [SerializeField] Texture2D m_Picture;
    [SerializeField] Vector3 m_TextColor = new Vector3(0.0f, 0.0f, 0.0f);
    [SerializeField] int m_FontSize = 10;
    [SerializeField] int m_Margin = 0;
    [SerializeField] int m_TextWidth = 100;
    [SerializeField] int m_TextHeight = 10;
    [SerializeField] int m_ImageWidth = 10;
    [SerializeField] int m_ImageHeight = 10;

    Font m_Font;
    TextGenerator m_Generator;
    Canvas.WillRenderCanvases m_Fill;
    List<UIVertex> m_Vertices = new List<UIVertex>();

    void Start()
    {
        m_Font = Resources.GetBuiltinResource(typeof(Font), "Arial.ttf") as Font;
        m_Generator = new TextGenerator();
        m_Fill = Fill;
        Canvas.willRenderCanvases += m_Fill;
        Debug.Log("Canvas: font " + (m_Font != null ? m_Font.name : "<none>") + ", picture " + (m_Picture != null ? m_Picture.name : "<none>"));
    }

    void OnDestroy()
    {
        if (m_Fill != null)
            Canvas.willRenderCanvases -= m_Fill;
        if (m_Generator != null)
            m_Generator.Dispose();
    }

    // Canvas space has its origin at the window's centre, y up, one unit a pixel.
    void Fill()
    {
        if (m_Font == null || m_Text == null || m_Image == null)
            return;
        float left = -Screen.width * 0.5f + m_Margin, top = Screen.height * 0.5f - m_Margin;
        string text = "Frame " + Time.frameCount + "  Hits " + StackThrower.stackContacts;
        Color color = new Color(m_TextColor.x, m_TextColor.y, m_TextColor.z, 1.0f);
        m_Generator.Populate_Internal_cpp(text, m_Font, color, m_FontSize, 1.0f, 1.0f, FontStyle.Normal, false, false, 0, 0, 0, 0, false,
                                          TextAnchor.UpperLeft, m_TextWidth, m_TextHeight, 0.0f, 1.0f, false);
        m_Vertices.Clear();
        m_Generator.GetVerticesInternal(m_Vertices);
        for (int i = 0; i < m_Vertices.Count; ++i)
        {
            UIVertex v = m_Vertices[i];
            v.position = new Vector3(v.position.x + left, v.position.y + top, 0.0f);
            m_Vertices[i] = v;
        }
        m_Text.SetMaterial(Canvas.GetDefaultCanvasTextMaterial(), m_Font.material.mainTexture);
        m_Text.SetVertices(m_Vertices);

        float right = Screen.width * 0.5f - m_Margin;
        m_Image.SetMaterial(Canvas.GetDefaultCanvasMaterial(), m_Picture);
        m_Image.SetVertices(Quad(right - m_ImageWidth, top - m_ImageHeight, right, top), 4);
    }

    static UIVertex[] Quad(float x0, float y0, float x1, float y1)
    {
        UIVertex[] quad = new UIVertex[4];
        float[,] corners = { { x0, y0, 0, 0 }, { x0, y1, 0, 1 }, { x1, y1, 1, 1 }, { x1, y0, 1, 0 } };
        for (int i = 0; i < 4; ++i)
        {
            quad[i].position = new Vector3(corners[i, 0], corners[i, 1], 0.0f);
            quad[i].color = new Color32 { r = 255, g = 255, b = 255, a = 255 };
            quad[i].uv0 = new Vector2(corners[i, 2], corners[i, 3]);
            quad[i].normal = new Vector3(0.0f, 0.0f, -1.0f);
        }
        return quad;
    }
}
