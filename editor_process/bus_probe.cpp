#include "editor_process/bus_probe.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zelvane::platform {

namespace {

using gtk::GtkRuntime;
using Clock = std::chrono::steady_clock;

// Everything asked of a bus under it ends once its time has passed since it
// was made: the time left bounds the calls that take a timeout, and a
// thread of its own cancels those that take none (connecting and
// authenticating).
class Deadline {
public:
    Deadline(const GtkRuntime& runtime, std::chrono::milliseconds within)
        : gtk(runtime), cancellable(runtime.g_cancellable_new()), end(Clock::now() + within), length(within),
          watch([this] { cancelAtTheEnd(); }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex);
            over = true;
        }
        overChanged.notify_one();
        watch.join();
        gtk.g_object_unref(cancellable);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancelledAtTheEnd() const { return cancellable; }

    // At least 1: GDBus takes -1 for its own 25 s.
    int millisecondsLeft() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 1, length.count()));
    }

private:
    void cancelAtTheEnd() {
        std::unique_lock lock(mutex);
        if (!overChanged.wait_until(lock, end, [this] { return over; }))
            gtk.g_cancellable_cancel(cancellable);
    }

    const GtkRuntime& gtk;
    GCancellable* const cancellable;
    const Clock::time_point end;
    const std::chrono::milliseconds length;
    std::mutex mutex;
    std::condition_variable overChanged;
    bool over = false;
    std::thread watch; // last: it starts once the rest is made
};

// Silent where the deadline ended the wait, none where the bus said no or
// is not there; takes the error.
BusAnswer failure(const GtkRuntime& gtk, GError* error) {
    const bool waitedOut = error->domain == gtk.g_io_error_quark() &&
                           (error->code == G_IO_ERROR_CANCELLED || error->code == G_IO_ERROR_TIMED_OUT);
    gtk.g_error_free(error);
    return waitedOut ? BusAnswer::silent : BusAnswer::none;
}

// A method without arguments called on `bus`: its reply, or null and why.
GVariant* call(const GtkRuntime& gtk, GDBusConnection* bus, const char* destination, const char* path,
               const char* interface, const char* method, const Deadline& deadline, BusAnswer& failed) {
    GError* error = nullptr;
    GVariant* reply = gtk.g_dbus_connection_call_sync(
        bus, destination, path, interface, method, nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
        deadline.millisecondsLeft(), deadline.cancelledAtTheEnd(), &error);
    if (reply == nullptr) failed = failure(gtk, error);
    return reply;
}

// A connection to the bus at `address` that answered before the deadline,
// or null and why. The greeting is ours: the one GLib sends as it connects
// to a bus waits 25 s and cannot be cancelled.
GDBusConnection* answeringBus(const GtkRuntime& gtk, const std::string& address, const Deadline& deadline,
                              BusAnswer& failed) {
    GError* error = nullptr;
    GDBusConnection* bus = gtk.g_dbus_connection_new_for_address_sync(
        address.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, deadline.cancelledAtTheEnd(),
        &error);
    if (bus == nullptr) {
        failed = failure(gtk, error);
        return nullptr;
    }
    GVariant* hello = call(gtk, bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "Hello", deadline, failed);
    if (hello == nullptr) {
        gtk.g_object_unref(bus);
        return nullptr;
    }
    gtk.g_variant_unref(hello);
    return bus;
}

BusAnswer greeting(const GtkRuntime& gtk, const std::string& address, std::chrono::milliseconds within) {
    const Deadline deadline(gtk, within);
    BusAnswer answer = BusAnswer::answers;
    if (GDBusConnection* bus = answeringBus(gtk, address, deadline, answer)) gtk.g_object_unref(bus);
    return answer;
}

// at-spi-bus-launcher's address, which the session bus starts it for;
// none, or silent where it did not come in time.
std::optional<std::string> accessibilityAddress(const GtkRuntime& gtk, GDBusConnection* session,
                                                BusAnswer& failed) {
    const Deadline deadline(gtk, kAnswerWithin);
    GVariant* reply =
        call(gtk, session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", deadline, failed);
    if (reply == nullptr) return std::nullopt;
    std::optional<std::string> address;
    if (std::string_view(gtk.g_variant_get_type_string(reply)) == "(s)") {
        GVariant* child = gtk.g_variant_get_child_value(reply, 0);
        address = gtk.g_variant_get_string(child, nullptr);
        gtk.g_variant_unref(child);
    }
    gtk.g_variant_unref(reply);
    if (!address || address->empty()) failed = BusAnswer::none;
    return address && !address->empty() ? address : std::nullopt;
}

class Reports {
public:
    explicit Reports(int to) : out(to) {}

    void write(const BusReport& report) {
        const std::string line = reportLine(report);
        std::lock_guard lock(mutex);
        // A parent that stopped listening loses nothing it still wants.
        for (std::size_t done = 0; done < line.size();) {
            const ssize_t written = ::write(out, line.data() + done, line.size() - done);
            if (written <= 0) return;
            done += static_cast<std::size_t>(written);
        }
    }

private:
    const int out;
    std::mutex mutex;
};

// Its greeting within kAnswerWithin; a silent one is waited for again.
void probeAccessibility(const GtkRuntime& gtk, const std::string& address, Reports& reports) {
    const BusAnswer answer = greeting(gtk, address, kAnswerWithin);
    reports.write({Bus::accessibility, answer, address});
    if (answer == BusAnswer::silent && greeting(gtk, address, kLateAnswerWithin) == BusAnswer::answers)
        reports.write({Bus::accessibility, BusAnswer::answers, address});
}

void probeSession(const GtkRuntime& gtk, const BusAddresses& addresses, Reports& reports) {
    const bool askForAccessibility = !addresses.accessibility;
    if (!addresses.session) {
        if (askForAccessibility) reports.write({Bus::accessibility, BusAnswer::none, ""});
        return;
    }
    GDBusConnection* bus = nullptr;
    BusAnswer answer = BusAnswer::answers;
    {
        const Deadline deadline(gtk, kAnswerWithin);
        bus = answeringBus(gtk, *addresses.session, deadline, answer);
    }
    reports.write({Bus::session, answer, *addresses.session});
    if (!askForAccessibility) {
        if (bus != nullptr) gtk.g_object_unref(bus);
        return;
    }
    std::optional<std::string> accessibility;
    if (bus != nullptr) {
        accessibility = accessibilityAddress(gtk, bus, answer);
        gtk.g_object_unref(bus);
    } else {
        answer = BusAnswer::none;
    }
    if (accessibility) {
        probeAccessibility(gtk, *accessibility, reports);
    } else {
        reports.write({Bus::accessibility, answer, ""});
    }
}

} // namespace

void probeBuses(const GtkRuntime& gtk, const BusAddresses& addresses, int out) {
    Reports reports(out);
    std::vector<std::thread> probes;
    probes.emplace_back([&] { probeSession(gtk, addresses, reports); });
    if (addresses.accessibility)
        probes.emplace_back([&] { probeAccessibility(gtk, *addresses.accessibility, reports); });
    probes.emplace_back([&] {
        reports.write({Bus::system, greeting(gtk, addresses.system, kAnswerWithin), addresses.system});
    });
    for (std::thread& probe : probes) probe.join();
    _exit(0);
}

} // namespace zelvane::platform
