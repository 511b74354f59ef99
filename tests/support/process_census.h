#pragma once

#if defined(__linux__)

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane::test {

// The child processes of `parent` (this process by default), running or
// unreaped, as /proc lists them.
std::vector<pid_t> childProcesses(pid_t parent = 0);

// Whether `pid` names a process that has not ended (one that ended but is
// not reaped yet is no longer alive).
bool processAlive(pid_t pid);

// Waits until this process has no children left, running or unreaped, for
// at most `limit`; whether it has none. Children are reaped by the plug-in
// off the main thread, a moment after they were ended.
bool childProcessesGoneWithin(std::chrono::milliseconds limit);

// When process `pid` (this one by default) started, in clock ticks since the
// system booted, as /proc gives it; 0 when it cannot be read.
unsigned long long processStartTime(pid_t pid = 0);

// Now, as processStartTime tells a process's start.
unsigned long long ticksSinceBoot();

// The processes that started at `since` (processStartTime) or
// later, whose environment names the X display `display` (DISPLAY's value)
// and whose name is one of `names` (at most 15 characters, as /proc keeps
// them), each as "pid name" for a message.
std::vector<std::string> processesOnDisplay(const std::string& display, const std::vector<std::string>& names,
                                            unsigned long long since);

// Whether this process maps a file whose path holds `name`.
bool mapsFileNamed(std::string_view name);

// The threads of this process that `start` started, still running after it.
std::vector<pid_t> threadsStartedBy(const std::function<void()>& start);

// Waits until thread `thread` of this process sleeps in poll or ppoll, as
// /proc shows its system call, for at most `limit`; whether it does.
bool threadPollsWithin(pid_t thread, std::chrono::milliseconds limit);

// The signals thread `thread` of this process blocks once the C library has
// started it, as /proc shows them (SigBlk, in hex); empty once it is gone.
std::string blockedSignals(pid_t thread);

// What blockedSignals shows for a thread that blocks every signal it can.
std::string everyBlockableSignal();

} // namespace zelvane::test

#endif
