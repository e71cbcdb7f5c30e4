using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrlimEngine
{
    // The values of legacy networking, laid out as the engine's own.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkPlayer
    {
        internal int index;
        public override string ToString() { return index.ToString(); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetIPAddress(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetPort(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetExternalIP();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetExternalPort();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetLocalIP();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetLocalPort();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int Internal_GetPlayerIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetGUID(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetLocalGUID();

        // This peer is not in its own player table: its own values come from the peer itself.
        bool IsOwn { get { return index == Internal_GetPlayerIndex(); } }
        public string ipAddress { get { return IsOwn ? Internal_GetLocalIP() : Internal_GetIPAddress(index); } }
        public int port { get { return IsOwn ? Internal_GetLocalPort() : Internal_GetPort(index); } }
        public string guid { get { return IsOwn ? Internal_GetLocalGUID() : Internal_GetGUID(index); } }
        public string externalIP { get { return Internal_GetExternalIP(); } }
        public int externalPort { get { return Internal_GetExternalPort(); } }
        public static string localIP { get { return Internal_GetLocalIP(); } }
        public static bool operator ==(NetworkPlayer a, NetworkPlayer b) { return a.index == b.index; }
        public static bool operator !=(NetworkPlayer a, NetworkPlayer b) { return a.index != b.index; }
        public override bool Equals(object other) { return other is NetworkPlayer && ((NetworkPlayer)other).index == index; }
        public override int GetHashCode() { return index.GetHashCode(); }
    }

    // Level prefix, ID number and kind (1 for a scene ID).
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkViewID
    {
        internal uint a;
        internal uint b;
        internal uint c;

        public static extern NetworkViewID unassigned { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_IsMine(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetOwner(ref NetworkViewID value, out int player);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string INTERNAL_CALL_Internal_GetString(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_Compare(ref NetworkViewID one, ref NetworkViewID two);

        public bool isMine { get { return INTERNAL_CALL_Internal_IsMine(ref this); } }
        public NetworkPlayer owner
        {
            get { NetworkPlayer player; INTERNAL_CALL_Internal_GetOwner(ref this, out player.index); return player; }
        }
        public override string ToString() { return INTERNAL_CALL_Internal_GetString(ref this); }
        public static bool operator ==(NetworkViewID lhs, NetworkViewID rhs) { return INTERNAL_CALL_Internal_Compare(ref lhs, ref rhs); }
        public static bool operator !=(NetworkViewID lhs, NetworkViewID rhs) { return !INTERNAL_CALL_Internal_Compare(ref lhs, ref rhs); }
        public override bool Equals(object other) { return other is NetworkViewID && this == (NetworkViewID)other; }
        public override int GetHashCode() { return (int)(a ^ b ^ c); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkMessageInfo
    {
        double m_TimeStamp;
        NetworkPlayer m_Sender;
        NetworkViewID m_ViewID;

        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
        public NetworkView networkView { get { return m_ViewID == NetworkViewID.unassigned ? NullNetworkView() : NetworkView.Find(m_ViewID); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern NetworkView NullNetworkView();
    }

    // A failed start or connection: RakNet's message ID where RakNet gave the cause, the engine's negative codes otherwise.
    public enum NetworkConnectionError
    {
        NoError = 0, ConnectionFailed = 15, AlreadyConnectedToServer = 16, TooManyConnectedPlayers = 18, ConnectionBanned = 22,
        InvalidPassword = 23, AlreadyConnectedToAnotherServer = -1, CreateSocketOrThreadFailure = -2, IncorrectParameters = -3,
        EmptyConnectTarget = -4, InternalDirectConnectFailed = -5
    }
    public enum NetworkDisconnection { LostConnection = 20, Disconnected = 19 }
    public enum NetworkPeerType { Disconnected = 0, Server = 1, Client = 2, Connecting = 3 }
    public enum RPCMode { Server = 0, Others = 1, All = 2, OthersBuffered = 5, AllBuffered = 6 }
    public enum NetworkStateSynchronization { Off = 0, ReliableDeltaCompressed = 1, Unreliable = 2 }

    // The component that puts its game object into the multiplayer game.
    public sealed class NetworkView : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkView INTERNAL_CALL_Find(ref NetworkViewID viewID);
        public static NetworkView Find(NetworkViewID viewID) { return INTERNAL_CALL_Find(ref viewID); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetViewID(out NetworkViewID viewID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_Internal_SetViewID(ref NetworkViewID viewID);
        public NetworkViewID viewID
        {
            get { NetworkViewID id; Internal_GetViewID(out id); return id; }
            set { INTERNAL_CALL_Internal_SetViewID(ref value); }
        }
        public extern Component observed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int group { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern NetworkStateSynchronization stateSynchronization { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool SetScope(int player, bool relevant);
        public bool SetScope(NetworkPlayer player, bool relevant) { return SetScope(player.index, relevant); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_RPC(NetworkView view, string name, RPCMode mode, object[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_RPC_Target(NetworkView view, string name, int target, object[] args);
        public void RPC(string name, RPCMode mode, params object[] args) { Internal_RPC(this, name, mode, args); }
        public void RPC(string name, NetworkPlayer target, params object[] args) { Internal_RPC_Target(this, name, target.index, args); }
    }

    // The legacy multiplayer game: results are 0 or the engine's negative codes.
    public sealed class Network
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HavePublicAddress();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int TestConnection(bool forceTest);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int TestConnectionNAT(bool forceTest);
        public static ConnectionTesterStatus TestConnection() { return (ConnectionTesterStatus)TestConnection(false); }
        public static ConnectionTesterStatus TestConnectionNAT() { return (ConnectionTesterStatus)TestConnectionNAT(false); }
        public static extern string connectionTesterIP { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int connectionTesterPort { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int InitializeServer(int connections, int listenPort, bool useNat);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_InitializeServerDeprecated(int connections, int listenPort);
        public static int InitializeServer(int connections, int listenPort) { return Internal_InitializeServerDeprecated(connections, listenPort); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_ConnectToSingleIP(string IP, int remotePort, int localPort, string password);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_ConnectToIPs(string[] IPs, int remotePort, int localPort, string password);
        public static int Connect(string IP, int remotePort) { return Internal_ConnectToSingleIP(IP, remotePort, 0, ""); }
        public static int Connect(string IP, int remotePort, string password) { return Internal_ConnectToSingleIP(IP, remotePort, 0, password); }
        public static int Connect(string[] IPs, int remotePort) { return Internal_ConnectToIPs(IPs, remotePort, 0, ""); }
        public static int Connect(string[] IPs, int remotePort, string password) { return Internal_ConnectToIPs(IPs, remotePort, 0, password); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_ConnectToGuid(string guid, string password);
        public static int Connect(string GUID) { return Internal_ConnectToGuid(GUID, ""); }
        public static int Connect(string GUID, string password) { return Internal_ConnectToGuid(GUID, password); }
        public static int Connect(HostData hostData) { return Connect(hostData, ""); }
        public static int Connect(HostData hostData, string password)
        {
            if (hostData.useNat)
                return Internal_ConnectToGuid(hostData.guid, password);
            return Internal_ConnectToIPs(hostData.ip, hostData.port, 0, password);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InitializeSecurity();
        public static extern bool useNat { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string natFacilitatorIP { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int natFacilitatorPort { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Disconnect(int timeout);
        public static void Disconnect() { Disconnect(200); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CloseConnection(int target, bool sendDisconnectionNotification);
        public static void CloseConnection(NetworkPlayer target, bool sendDisconnectionNotification) { CloseConnection(target.index, sendDisconnectionNotification); }

        public static extern NetworkPlayer[] connections { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetPlayer();
        public static NetworkPlayer player { get { NetworkPlayer p; p.index = Internal_GetPlayer(); return p; } }
        public static extern bool isClient { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isServer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern NetworkPeerType peerType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string incomingPassword { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int logLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLevelPrefix(int prefix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLastPing(int player);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAveragePing(int player);
        public static int GetLastPing(NetworkPlayer player) { return GetLastPing(player.index); }
        public static int GetAveragePing(NetworkPlayer player) { return GetAveragePing(player.index); }
        public static extern float sendRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool isMessageQueueRunning { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetReceivingEnabled(int player, int group, bool enabled);
        public static void SetReceivingEnabled(NetworkPlayer player, int group, bool enabled) { SetReceivingEnabled(player.index, group, enabled); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetSendingGlobal(int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetSendingSpecific(int player, int group, bool enabled);
        public static void SetSendingEnabled(int group, bool enabled) { Internal_SetSendingGlobal(group, enabled); }
        public static void SetSendingEnabled(NetworkPlayer player, int group, bool enabled) { Internal_SetSendingSpecific(player.index, group, enabled); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetTime(out double time);
        public static double time { get { double t; Internal_GetTime(out t); return t; } }
        public static extern int minimumAllocatableViewIDs { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int maxConnections { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string proxyIP { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int proxyPort { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool useProxy { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string proxyPassword { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_AllocateViewID(out NetworkViewID viewID);
        public static NetworkViewID AllocateViewID() { NetworkViewID id; Internal_AllocateViewID(out id); return id; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_RemoveRPCs(int player, ref NetworkViewID viewID, uint groupMask);
        public static void RemoveRPCs(NetworkPlayer player) { NetworkViewID none = NetworkViewID.unassigned; INTERNAL_CALL_Internal_RemoveRPCs(player.index, ref none, 0xFFFFFFFFu); }
        public static void RemoveRPCs(NetworkPlayer player, int group) { NetworkViewID none = NetworkViewID.unassigned; INTERNAL_CALL_Internal_RemoveRPCs(player.index, ref none, 1u << group); }
        public static void RemoveRPCs(NetworkViewID viewID) { INTERNAL_CALL_Internal_RemoveRPCs(-1, ref viewID, 0xFFFFFFFFu); }
        public static void RemoveRPCsInGroup(int group) { NetworkViewID none = NetworkViewID.unassigned; INTERNAL_CALL_Internal_RemoveRPCs(-1, ref none, 1u << group); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object INTERNAL_CALL_Instantiate(Object prefab, ref Vector3 position, ref Quaternion rotation, int group);
        public static Object Instantiate(Object prefab, Vector3 position, Quaternion rotation, int group)
        {
            return INTERNAL_CALL_Instantiate(prefab, ref position, ref rotation, group);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Destroy(ref NetworkViewID viewID);
        public static void Destroy(NetworkViewID viewID) { INTERNAL_CALL_Destroy(ref viewID); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyPlayerObjects(int player);
        public static void DestroyPlayerObjects(NetworkPlayer player) { DestroyPlayerObjects(player.index); }
    }

    public enum ConnectionTesterStatus
    {
        Error = -2, Undetermined = -1, PublicIPIsConnectable = 2, PublicIPPortBlocked = 3, PublicIPNoServerStarted = 4,
        LimitedNATPunchthroughPortRestricted = 5, LimitedNATPunchthroughSymmetric = 6, NATpunchthroughFullCone = 7,
        NATpunchthroughAddressRestrictedCone = 8
    }

    public enum NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 }

    public sealed partial class Application
    {
        public static extern NetworkReachability internetReachability { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // An ICMP echo measured on the engine's ping thread; poll isDone.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Ping
    {
        internal System.IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)] public extern Ping(string address);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DestroyPing();
        ~Ping() { DestroyPing(); }

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string ip { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // The values of one network view's state, read or written by OnSerializeNetworkView.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class BitStream
    {
        internal System.IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializeb(ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializec(ref char value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializes(ref short value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializei(ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializef(ref float value, float maximumDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_Serializeq(ref Quaternion value, float maximumDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_Serializev(ref Vector3 value, float maximumDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_Serializen(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Serialize(ref string value);

        public void Serialize(ref bool value) { int flag = value ? 1 : 0; Serializeb(ref flag); value = flag != 0; }
        public void Serialize(ref char value) { Serializec(ref value); }
        public void Serialize(ref short value) { Serializes(ref value); }
        public void Serialize(ref int value) { Serializei(ref value); }
        public void Serialize(ref float value) { Serializef(ref value, 0.00001F); }
        public void Serialize(ref float value, float maxDelta) { Serializef(ref value, maxDelta); }
        public void Serialize(ref Quaternion value) { INTERNAL_CALL_Serializeq(ref value, 0.00001F); }
        public void Serialize(ref Quaternion value, float maxDelta) { INTERNAL_CALL_Serializeq(ref value, maxDelta); }
        public void Serialize(ref Vector3 value) { INTERNAL_CALL_Serializev(ref value, 0.00001F); }
        public void Serialize(ref Vector3 value, float maxDelta) { INTERNAL_CALL_Serializev(ref value, maxDelta); }
        public void Serialize(ref NetworkPlayer value) { int index = value.index; Serializei(ref index); value.index = index; }
        public void Serialize(ref NetworkViewID viewID) { INTERNAL_CALL_Serializen(ref viewID); }
        public extern bool isReading { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isWriting { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // One host of a master server's list.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class HostData
    {
        int m_Nat;
        string m_GameType;
        string m_GameName;
        int m_ConnectedPlayers;
        int m_PlayerLimit;
        string[] m_IP;
        int m_Port;
        bool m_PasswordProtected;
        string m_Comment;
        string m_GUID;

        public bool useNat { get { return m_Nat != 0; } set { m_Nat = value ? 1 : 0; } }
        public string gameType { get { return m_GameType; } set { m_GameType = value; } }
        public string gameName { get { return m_GameName; } set { m_GameName = value; } }
        public int connectedPlayers { get { return m_ConnectedPlayers; } set { m_ConnectedPlayers = value; } }
        public int playerLimit { get { return m_PlayerLimit; } set { m_PlayerLimit = value; } }
        public string[] ip { get { return m_IP; } set { m_IP = value; } }
        public int port { get { return m_Port; } set { m_Port = value; } }
        public bool passwordProtected { get { return m_PasswordProtected; } set { m_PasswordProtected = value; } }
        public string comment { get { return m_Comment; } set { m_Comment = value; } }
        public string guid { get { return m_GUID; } set { m_GUID = value; } }
    }

    public enum MasterServerEvent { RegistrationFailedGameType = 0, RegistrationFailedGameName = 1, RegistrationFailedNoServer = 2, RegistrationSucceeded = 3, HostListReceived = 4 }

    // Announces this server to a master server and lists the servers of a game type.
    public sealed class MasterServer
    {
        public static extern string ipAddress { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int port { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RequestHostList(string gameTypeName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern HostData[] PollHostList();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RegisterHost(string gameTypeName, string gameName, string comment);
        public static void RegisterHost(string gameTypeName, string gameName) { RegisterHost(gameTypeName, gameName, ""); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnregisterHost();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearHostList();
        public static extern int updateRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool dedicatedServer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
