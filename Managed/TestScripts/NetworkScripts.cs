using System.Globalization;
using System.Text;
using OrlimEngine;

// Remote procedures of every supported kind; each call leaves a journal entry.
public class RPCRecorder : VezeVezozazuv
{
    public static NetworkMessageInfo lastInfo;

    static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    [RPC]
    void Receive(int number, float value, string text, Vector3 position, int[] values, NetworkMessageInfo info)
    {
        lastInfo = info;
        var entry = new StringBuilder("Receive ");
        entry.Append(number).Append(' ').Append(Text(value)).Append(' ').Append(text == null ? "null" : text.Length > 20 ? text.Length + " chars" : text);
        entry.Append(" (").Append(Text(position.x)).Append(';').Append(Text(position.y)).Append(';').Append(Text(position.z)).Append(") [");
        for (int i = 0; i < values.Length; ++i)
            entry.Append(i == 0 ? "" : ";").Append(values[i]);
        Journal.Add(entry.Append(']').ToString());
    }

    [RPC]
    void Count(int number) { Journal.Add("Count " + number); }

    [RPC]
    void Pair(int a, int b) { Journal.Add("Pair " + a + " " + b); }

    [RPC]
    void Values(bool flag, bool[] flags, byte[] bytes, float[] floats, Quaternion rotation, NetworkViewID viewID, NetworkPlayer player, Vector3[] points)
    {
        var entry = new StringBuilder("Values ");
        entry.Append(flag).Append(' ').Append(flags.Length).Append(flags.Length > 1 ? flags[1].ToString() : "").Append(' ');
        entry.Append(bytes.Length).Append(' ').Append(floats.Length > 0 ? Text(floats[floats.Length - 1]) : "-").Append(' ');
        entry.Append(Text(rotation.w)).Append(' ').Append(player).Append(' ').Append(points.Length > 0 ? Text(points[0].z) : "-");
        Journal.Add(entry.ToString());
    }

    [RPC]
    void Texts(string[] texts) { Journal.Add("Texts"); }

    [RPC]
    void Colour(Color colour) { Journal.Add("Colour"); }

    [RPC]
    void Info(NetworkMessageInfo info) { lastInfo = info; Journal.Add("Info"); }

    void Plain(int number) { Journal.Add("Plain " + number); }
}

public class RPCThrower : VezeVezozazuv
{
    [RPC]
    void Count(int number) { throw new System.InvalidOperationException("Count refused " + number); }
}

public class RPCWithoutAttribute : VezeVezozazuv
{
    void Count(int number) { Journal.Add("Unmarked " + number); }
}

// Tells when its object was made by a network instantiation, and by whom.
public class InstantiateRecorder : VezeVezozazuv
{
    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        Journal.Add("OnNetworkInstantiate " + info.sender + (info.timestamp > 0 ? " stamped" : ""));
    }
}

// Script-side fixtures of the network script calls: each makes the calls a game
// would and reports what came back.
public static class NetworkCases
{
    static Ping s_Ping;

    public static string Utilities()
    {
        Network.connectionTesterIP = "127.0.0.9";
        Network.connectionTesterPort = 5000;
        string r = Network.connectionTesterIP + ":" + Network.connectionTesterPort + " " + Application.internetReachability;
        r += " " + (NetworkPlayer.localIP.Split('.').Length == 4) + " " + (Network.HavePublicAddress() || !Network.HavePublicAddress());
        s_Ping = new Ping("127.0.0.1");
        return r + " " + s_Ping.ip;
    }

    public static string PingState()
    {
        string r = s_Ping.isDone + " " + (s_Ping.time >= -1);
        s_Ping.DestroyPing();
        return r + " " + s_Ping.isDone;
    }

    public static string Settings()
    {
        Network.sendRate = 30;
        Network.logLevel = 1;
        Network.minimumAllocatableViewIDs = 120;
        Network.maxConnections = 3;
        string r = Network.isServer + " " + Network.isClient + " " + Network.peerType + " " + Network.player + " " + Network.connections.Length;
        r += " " + Network.sendRate + " " + Network.logLevel + " " + Network.minimumAllocatableViewIDs + " " + Network.maxConnections;
        r += " " + (Network.time > 0) + " " + Network.GetAveragePing(Network.player);
        NetworkViewID id = Network.AllocateViewID();
        r += " " + id.isMine + " " + id.owner + " " + (NetworkView.Find(id) == null);
        Network.proxyIP = "127.0.0.5";
        Network.proxyPort = 4000;
        Network.proxyPassword = "pass";
        r += " " + Network.proxyIP + ":" + Network.proxyPort + " " + Network.useProxy + " " + Network.proxyPassword;
        return r;
    }

    public static string ViewSettings(NetworkView view)
    {
        view.group = 40;
        string r = view.group + " ";
        view.group = 3;
        r += view.group + " " + view.stateSynchronization + " ";
        view.stateSynchronization = NetworkStateSynchronization.Unreliable;
        r += view.stateSynchronization + " " + (view.observed != null) + " ";
        view.observed = null;
        r += (view.observed == null) + " ";
        NetworkViewID id = Network.AllocateViewID();
        view.viewID = id;
        r += view.viewID.isMine + " " + (NetworkView.Find(id) == view) + " " + view.SetScope(Network.player, false);
        return r;
    }

    public static string Instantiate(Object prefab)
    {
        Object made = Network.Instantiate(prefab, new Vector3(1, 2, 3), Quaternion.identity, 0);
        return made == null ? "null" : made.GetType().Name + " " + made.name;
    }

    public static string Connect(int port)
    {
        return Network.Connect("127.0.0.1", port) + " " + Network.Connect(new string[0], port) + " " + Network.peerType;
    }
}
