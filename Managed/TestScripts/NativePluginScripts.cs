using System.Runtime.InteropServices;
using OrlimEngine;

// Asks the game's "scripted" plug-in for an answer through a native import on its second
// frame and logs it, and the same of its own "sqlite3" plug-in (also as "sqlite3.dll") and of "../hidden", raises render event 7 on the third and quits on the fifth.
public class PluginEventIssuer : VezeVezozazuv
{
    [DllImport("scripted")]
    static extern int RecordingPluginAnswer(int value);

    [DllImport("sqlite3", EntryPoint = "RecordingPluginAnswer")]
    static extern int GameSqliteAnswer(int value);

    [DllImport("sqlite3.dll", EntryPoint = "RecordingPluginAnswer")]
    static extern int GameSqliteDllAnswer(int value);

    [DllImport("../hidden", EntryPoint = "RecordingPluginAnswer")]
    static extern int HiddenAnswer(int value);

    int m_Frames;

    // One import tried: its answer, or the exception's type that refused it.
    static void Ask(string answered, System.Func<int> call, string failed)
    {
        try
        {
            Debug.Log(answered + call());
        }
        catch (System.Exception e)
        {
            Debug.Log(failed + e.GetType().Name);
        }
    }

    void Update()
    {
        m_Frames++;
        if (m_Frames == 2)
        {
            Ask("PluginEventIssuer: the plug-in answered ", () => RecordingPluginAnswer(5), "PluginEventIssuer: no answer: ");
            Ask("PluginEventIssuer: the game's sqlite3 answered ", () => GameSqliteAnswer(7), "PluginEventIssuer: no answer from sqlite3: ");
            Ask("PluginEventIssuer: the game's sqlite3.dll answered ", () => GameSqliteDllAnswer(8), "PluginEventIssuer: no answer from sqlite3.dll: ");
            try
            {
                // The framework's compression goes through the runtime's own native helper.
                var packed = new System.IO.MemoryStream();
                using (var deflate = new System.IO.Compression.DeflateStream(packed, System.IO.Compression.CompressionMode.Compress, true))
                    deflate.Write(new byte[] {1, 2, 3, 4, 5, 6, 7, 8}, 0, 8);
                packed.Position = 0;
                var unpacked = new byte[16];
                int read;
                using (var inflate = new System.IO.Compression.DeflateStream(packed, System.IO.Compression.CompressionMode.Decompress))
                    read = inflate.Read(unpacked, 0, unpacked.Length);
                Debug.Log("PluginEventIssuer: the framework's deflate gave back " + read + " bytes, the last " + unpacked[7]);
            }
            catch (System.Exception e)
            {
                Debug.Log("PluginEventIssuer: the framework's deflate failed: " + e.GetType().Name);
            }
            Ask("PluginEventIssuer: ../hidden answered ", () => HiddenAnswer(9), "PluginEventIssuer: no answer from ../hidden: ");
        }
        if (m_Frames == 3)
            GL.IssuePluginEvent(7);
        if (m_Frames == 5)
            Application.Quit();
    }
}
