using System;
using System.Text;
using OrlimEngine;

// Logs lines of 16 KiB, numbered, for most of each frame.
public class LongLineLogger : VezeVezozazuv
{
    public const int kLength = 16384;
    int m_Line;
    string m_Payload;

    void Start()
    {
        StringBuilder text = new StringBuilder(kLength);
        for (int i = 0; i < kLength; ++i)
            text.Append((char)('a' + i % 26));
        m_Payload = text.ToString();
    }

    void Update()
    {
        System.Diagnostics.Stopwatch watch = System.Diagnostics.Stopwatch.StartNew();
        while (watch.ElapsedMilliseconds < 100)
            Debug.Log("LongLine " + (++m_Line) + " " + m_Payload + " end");
    }
}
