// An ALSA sequencer with no other clients, for hosts that need one where
// there is no /dev/snd/seq (a container). Preloaded into the host's process
// (LD_PRELOAD), it answers the calls that would reach the kernel; the calls
// on info records stay with the real libasound. Nothing is ever received, and
// what is sent is dropped.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A handle that is never read, only told apart from null.
char handle;
int nextPort;
// What the host watches for input: a pipe no one writes to. Qtractor takes the
// first descriptor whatever the count says, so there is one.
int inputPipe[2] = {-1, -1};

} // namespace

extern "C" {

struct snd_seq_t;

int snd_seq_open(snd_seq_t** seq, const char*, int, int) {
    if (inputPipe[0] < 0 && pipe2(inputPipe, O_CLOEXEC) != 0) return -errno;
    *seq = reinterpret_cast<snd_seq_t*>(&handle);
    return 0;
}
int snd_seq_close(snd_seq_t*) { return 0; }
int snd_seq_client_id(snd_seq_t*) { return 128; }
int snd_seq_set_client_name(snd_seq_t*, const char*) { return 0; }

int snd_seq_create_simple_port(snd_seq_t*, const char*, unsigned, unsigned) { return nextPort++; }
int snd_seq_delete_simple_port(snd_seq_t*, int) { return 0; }
int snd_seq_get_port_info(snd_seq_t*, int, void*) { return 0; }
int snd_seq_set_port_info(snd_seq_t*, int, void*) { return 0; }

// No other client or port exists.
int snd_seq_get_any_client_info(snd_seq_t*, int, void*) { return -ENOENT; }
int snd_seq_get_any_port_info(snd_seq_t*, int, int, void*) { return -ENOENT; }
int snd_seq_query_next_client(snd_seq_t*, void*) { return -ENOENT; }
int snd_seq_query_next_port(snd_seq_t*, void*) { return -ENOENT; }
int snd_seq_query_port_subscribers(snd_seq_t*, void*) { return -ENOENT; }
int snd_seq_subscribe_port(snd_seq_t*, void*) { return 0; }
int snd_seq_unsubscribe_port(snd_seq_t*, void*) { return 0; }

int snd_seq_alloc_queue(snd_seq_t*) { return 0; }
int snd_seq_free_queue(snd_seq_t*, int) { return 0; }
int snd_seq_control_queue(snd_seq_t*, int, int, int, void*) { return 0; }
int snd_seq_get_queue_status(snd_seq_t*, int, void*) { return 0; }
int snd_seq_get_queue_tempo(snd_seq_t*, int, void*) { return 0; }
int snd_seq_set_queue_tempo(snd_seq_t*, int, void*) { return 0; }
int snd_seq_set_queue_timer(snd_seq_t*, int, void*) { return 0; }

int snd_seq_poll_descriptors_count(snd_seq_t*, short) { return 1; }
int snd_seq_poll_descriptors(snd_seq_t*, pollfd* fds, unsigned space, short events) {
    if (space < 1) return 0;
    fds[0] = pollfd{.fd = inputPipe[0], .events = events, .revents = 0};
    return 1;
}
int snd_seq_event_input(snd_seq_t*, void** event) {
    *event = nullptr;
    return -EAGAIN;
}
int snd_seq_event_input_pending(snd_seq_t*, int) { return 0; }
int snd_seq_event_output(snd_seq_t*, void*) { return 0; }
int snd_seq_event_output_direct(snd_seq_t*, void*) { return 0; }
int snd_seq_drain_output(snd_seq_t*) { return 0; }
int snd_seq_drop_input(snd_seq_t*) { return 0; }
int snd_seq_drop_output(snd_seq_t*) { return 0; }
int snd_seq_remove_events(snd_seq_t*, void*) { return 0; }
}
