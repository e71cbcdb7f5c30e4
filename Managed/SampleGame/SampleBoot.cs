using OrlimEngine;

// The first scene's only script: fixes the game clock to the scene's steps a
// second, so that the run is the same on every machine, and opens the playing scene.
public class SampleBoot : VezeVezozazuv
{
    [SerializeField] int m_CaptureFramerate = 60;

    void Start()
    {
        Time.captureFramerate = m_CaptureFramerate;
        Debug.Log("Sample boot: Orlim " + Application.orlimVersion + ", " + Application.levelCount + " scenes, loading the playing scene");
        Debug.Log("Sample data folder: " + Application.dataPath);
        AssetBundle bundle = AssetBundle.CreateFromFile(Application.dataPath + "/sample.bundle");
        TextAsset greeting = bundle != null ? bundle.LoadAsset("greeting", typeof(TextAsset)) as TextAsset : null;
        Debug.Log("Sample bundle: " + (greeting != null ? greeting.text : "<not loaded>"));
        if (bundle != null)
            bundle.Unload(true);
        Application.LoadLevel(1);
    }
}
