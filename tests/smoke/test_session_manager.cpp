// A minimal X session manager for the real-binary tests: it accepts clients, and on the line
// "shutdown" on stdin ends the session as a logout does: SaveYourself (both, shutdown, any
// interaction), then Die to each client that is done. It reports on stdout, one line each:
//   SESSION_MANAGER <value for the environment>   once it listens
//   REGISTERED                                    a client registered and saved its first state
//   SAVED <1|0>                                   a client finished saving at the shutdown
//   CLOSED                                        a client closed its connection
// It ends at the end of stdin.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

// Bounds the three tables below and the part of the poll set that holds connections.
#define MAX_CONNS 16

// Transport connections accepted by main. Removal moves the last entry into the gap, so the order
// of the entries means nothing.
static IceConn conns[MAX_CONNS];
static int connCount;
// Session clients running over those connections. An entry appears only when newClient is called,
// which is later than the accept.
static SmsConn clients[MAX_CONNS];
static int clientCount;
// Clients told to save for the end of the session (the others save their first state).
static SmsConn endingClients[MAX_CONNS];
// Starts again from zero at each "shutdown" line.
static int endingCount;

// Tells saveYourselfDone which of the two saves has finished, as the same callback reports both.
static bool isEnding(SmsConn conn)
{
    for (int i = 0; i < endingCount; ++i)
        if (endingClients[i] == conn)
            return true;
    return false;
}

// The flush matters: stdout to a pipe is buffered in blocks, and a test waiting for the line would
// otherwise not see it.
static void say(const char *line)
{
    fputs(line, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

static Bool acceptAnyHost(char *hostname)
{
    (void)hostname;
    // Serves both as the general check given to SmsInitialize and as the one set on each local
    // listener.
    return True; // loopback only: the listeners below are local ones
}

// Runs when a client registers. The callback owns previousId, which is null for a client without
// an earlier session; free accepts that. Any previous ID is accepted and replaced by a new one.
static Status registerClient(SmsConn conn, SmPointer data, char *previousId)
{
    (void)data;
    char *id = SmsGenerateClientID(conn);
    free(previousId);
    // The reply goes out before the SaveYourself, because a client needs its ID before it can save
    // under it.
    SmsRegisterClientReply(conn, id);
    free(id);
    // A new client first saves its state once, as the protocol asks.
    SmsSaveYourself(conn, SmSaveLocal, False, SmInteractStyleNone, False);
    // Nonzero accepts the registration; zero would have the library report a bad previous ID to
    // the client.
    return 1;
}

static void interactRequest(SmsConn conn, SmPointer data, int dialogType)
{
    (void)data;
    (void)dialogType;
    // Permission is given at once, without queueing, so several clients may interact at the same
    // time.
    SmsInteract(conn);
}

// A client's wish to cancel is ignored: its following SaveYourselfDone still leads to Die.
static void interactDone(SmsConn conn, SmPointer data, Bool cancelShutdown)
{
    (void)conn;
    (void)data;
    (void)cancelShutdown;
}

// Saves requested by a client are ignored; only registration and the "shutdown" line start one.
static void saveYourselfRequest(SmsConn conn, SmPointer data, int saveType, Bool shutdown,
                                int interactStyle, Bool fast, Bool global)
{
    (void)conn, (void)data, (void)saveType, (void)shutdown, (void)interactStyle, (void)fast;
    (void)global;
}

static void saveYourselfPhase2Request(SmsConn conn, SmPointer data)
{
    (void)data;
    // Phase 2 is granted immediately instead of after the other clients finish phase 1.
    SmsSaveYourselfPhase2(conn);
}

static void saveYourselfDone(SmsConn conn, SmPointer data, Bool success)
{
    (void)data;
    // The first save only announces the client. Without this return it would be told to die right
    // after registering.
    if (!isEnding(conn)) {
        say("REGISTERED");
        return;
    }
    say(success ? "SAVED 1" : "SAVED 0");
    // Die follows a failed save too, so "SAVED 0" does not stop the logout.
    SmsDie(conn);
}

// Forgets the client before its objects are released, so that no table keeps a stale pointer. Each
// table fills the gap with its last entry: closing A in {A, B, C} leaves {C, B} and a count of 2.
static void closeConnection(SmsConn conn, SmPointer data, int count, char **reasons)
{
    (void)data;
    SmFreeReasons(count, reasons);
    for (int i = 0; i < clientCount; ++i)
        if (clients[i] == conn)
            clients[i] = clients[--clientCount];
    for (int i = 0; i < endingCount; ++i)
        if (endingClients[i] == conn)
            endingClients[i] = endingClients[--endingCount];
    // Must be fetched before SmsCleanUp, which frees conn.
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    // With negotiation off, the close does not first ask the peer whether it agrees.
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    for (int i = 0; i < connCount; ++i)
        if (conns[i] == ice)
            conns[i] = conns[--connCount];
    say("CLOSED");
}

// The callback owns the properties and the array holding them. Nothing is stored, which is why
// getProperties returns none.
static void setProperties(SmsConn conn, SmPointer data, int count, SmProp **props)
{
    (void)conn, (void)data;
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    free(props);
}

// The names and their array are owned here as well, and are freed unused.
static void deleteProperties(SmsConn conn, SmPointer data, int count, char **names)
{
    (void)conn, (void)data;
    for (int i = 0; i < count; ++i)
        free(names[i]);
    free(names);
}

static void getProperties(SmsConn conn, SmPointer data)
{
    (void)data;
    SmsReturnProperties(conn, 0, nullptr);
}

// Called by the library while it processes a new client's protocol setup. It enters the client in
// the table and fills in the callbacks; the mask has to name each callback that is set.
static Status newClient(SmsConn conn, SmPointer data, unsigned long *mask, SmsCallbacks *cb,
                        char **failure)
{
    (void)data, (void)failure;
    if (clientCount < MAX_CONNS)
        clients[clientCount++] = conn;
    // Also leaves the manager data pointers null; the callbacks receive them as data and ignore
    // them.
    memset(cb, 0, sizeof *cb);
    cb->register_client.callback = registerClient;
    cb->interact_request.callback = interactRequest;
    cb->interact_done.callback = interactDone;
    cb->save_yourself_request.callback = saveYourselfRequest;
    cb->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    cb->save_yourself_done.callback = saveYourselfDone;
    cb->close_connection.callback = closeConnection;
    cb->set_properties.callback = setProperties;
    cb->delete_properties.callback = deleteProperties;
    cb->get_properties.callback = getProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

int main(void)
{
    char error[256];
    // Registers the session protocol with ICE, which must precede the first accepted connection.
    if (!SmsInitialize("morvane-test", "1", newClient, nullptr, acceptAnyHost, sizeof error,
                       error)) {
        fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int listenCount = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&listenCount, &listeners, sizeof error, error)) {
        fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    // Only the local (unix socket) listeners are offered.
    IceListenObj local[8];
    // At most 8 listeners are kept, matching the 8 places reserved in the poll set.
    int localCount = 0;
    for (int i = 0; i < listenCount && localCount < 8; ++i) {
        char *id = IceGetListenConnectionString(listeners[i]);
        // A network ID begins with its transport name, so comparing six characters is enough to
        // drop the TCP listeners.
        if (strncmp(id, "local/", 6) == 0) {
            IceSetHostBasedAuthProc(listeners[i], acceptAnyHost);
            local[localCount++] = listeners[i];
        }
        free(id);
    }
    if (localCount == 0) {
        fprintf(stderr, "no local listener\n");
        return 1;
    }
    // Joins the IDs with commas, the form SESSION_MANAGER takes. The sockets already listen, so a
    // client may connect as soon as this line is read.
    char *ids = IceComposeNetworkIdList(localCount, local);
    printf("SESSION_MANAGER %s\n", ids);
    fflush(stdout);
    free(ids);

    char line[64];
    for (;;) {
        // Slot 0 is stdin, then come the listeners, then the connections: with 2 listeners,
        // conns[0] is in slot 3. The set is rebuilt each round because the connection table
        // changes.
        pollfd fds[1 + 8 + MAX_CONNS];
        int n = 0;
        fds[n++] = pollfd{0, POLLIN, 0};
        for (int i = 0; i < localCount; ++i)
            fds[n++] = pollfd{IceGetListenConnectionNumber(local[i]), POLLIN, 0};
        for (int i = 0; i < connCount; ++i)
            fds[n++] = pollfd{IceConnectionNumber(conns[i]), POLLIN, 0};
        if (poll(fds, (nfds_t)n, -1) < 0)
            continue;
        // Tests for any event, not just POLLIN, so a hangup on stdin also reaches fgets and ends
        // the program.
        if (fds[0].revents) {
            if (!fgets(line, sizeof line, stdin))
                return 0;
            if (strncmp(line, "shutdown", 8) == 0) {
                // Each client is marked as ending before its SaveYourself is sent, so that its
                // answer is taken for the final save.
                endingCount = 0;
                for (int i = 0; i < clientCount; ++i) {
                    endingClients[endingCount++] = clients[i];
                    SmsSaveYourself(clients[i], SmSaveBoth, True, SmInteractStyleAny, False);
                }
            }
        }
        for (int i = 0; i < localCount; ++i) {
            if (!fds[1 + i].revents || connCount >= MAX_CONNS)
                continue;
            IceAcceptStatus status;
            IceConn conn = IceAcceptConnection(local[i], &status);
            if (conn && status == IceAcceptSuccess)
                conns[connCount++] = conn;
        }
        // A close during the processing changes the list: work on a copy.
        IceConn ready[MAX_CONNS];
        int readyCount = 0;
        for (int i = 0; i < connCount; ++i)
            if (fds[1 + localCount + i].revents)
                ready[readyCount++] = conns[i];
        for (int r = 0; r < readyCount; ++r) {
            // Handling an earlier entry may have closed this connection and freed it. Only the
            // pointer is compared until it is found in the table again.
            int present = 0;
            for (int k = 0; k < connCount; ++k)
                present |= conns[k] == ready[r];
            if (!present)
                continue;
            if (IceProcessMessages(ready[r], nullptr, nullptr) == IceProcessMessagesIOError) {
                IceSetShutdownNegotiation(ready[r], False);
                IceCloseConnection(ready[r]);
                for (int k = 0; k < connCount; ++k)
                    if (conns[k] == ready[r])
                        conns[k] = conns[--connCount];
            }
        }
    }
}
