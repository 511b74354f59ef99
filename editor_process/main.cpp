// The editor's own process on Linux: the plug-in starts it for each view it
// opens and talks to it over the socket it hands over as descriptor 3. GTK 3
// and WebKitGTK live only here, so the host's process never maps them and a
// crash of the browser ends only this process.
#include "editor/platform/pidfd.h"
#include "editor_process/gtk_platform.h"
#include "editor_process/view_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using zelvane::platform::ViewServer;

// The descriptors the plug-in hands over: the socket, and the image this
// program was started from, which it no longer needs.
constexpr int kSocket = 3;
constexpr int kImage = 4;

gboolean onSocket(gint, GIOCondition, gpointer data) {
    return static_cast<ViewServer*>(data)->onReadable() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// GTK and WebKit need no orderly end: the X server takes our windows away
// with the connection. WebKit's processes would end with their connections
// too, but not while stopped or hung, so the group they share with us is
// ended, and its SIGKILL ends us with them. (Only while we lead the group,
// which the plug-in gives us; else we simply exit.)
[[noreturn]] void end() {
    if (getpgrp() == getpid()) kill(0, SIGKILL);
    _exit(0);
}

gboolean onHostGone(gint, GIOCondition, gpointer) { end(); }

gboolean onFramesWaiting(gpointer data) {
    static_cast<ViewServer*>(data)->handleWaiting();
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
    close(kImage);
    // The name top, pgrep and killall know it by (at most 15 characters);
    // started from a memory file, it would be the descriptor's number.
    prctl(PR_SET_NAME, "zelvane-editor");
    // Ends with the host's process, whichever of its threads started us: a
    // pidfd of the host turns readable when its last thread has ended. The
    // socket's end says the same, unless a child the host forked still
    // holds it. Opened before the check that the host is still our parent,
    // so it cannot name a process that took the host's id.
    const int host = argc < 2 ? -1 : zelvane::platform::pidfdOpen(static_cast<pid_t>(std::atoi(argv[1])));
    if (argc < 2 || std::to_string(getppid()) != argv[1]) _exit(1);
    // A host that went away must not end us by a signal mid-write: the write
    // fails and we stop.
    signal(SIGPIPE, SIG_IGN);
    // Our group is not the terminal's: a warning written to a terminal set
    // to stop background writers (stty tostop) must not stop us.
    signal(SIGTTOU, SIG_IGN);
    // The browser's own processes must not hold the socket open.
    fcntl(kSocket, F_SETFD, FD_CLOEXEC);

    // Without WebKit's DMA-BUF renderer its web process hands its pictures
    // over in shared memory: for a page this small that costs nothing, and
    // the first picture comes about 0.1 s sooner. A user's own choice stands.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);

    ViewServer server(kSocket, zelvane::platform::gtkPlatform());
    if (!server.open()) _exit(2);
    const zelvane::platform::gtk::GtkRuntime& gtk = *zelvane::platform::startedGtkRuntime();
    server.onFramesWaiting = [&gtk, &server] { gtk.g_idle_add(&onFramesWaiting, &server); };
    gtk.g_unix_fd_add(kSocket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &onSocket, &server);
    if (host >= 0) gtk.g_unix_fd_add(host, G_IO_IN, &onHostGone, nullptr);
    // Frames read together with the first are handled now, not when more come.
    server.onFramesWaiting();
    while (server.running()) {
        zelvane::platform::beforeMainLoopTurn();
        gtk.g_main_context_iteration(nullptr, TRUE);
    }
    end();
}
