#pragma once

#if defined(__linux__)

namespace zelvane::test {

// While one lives, the pidfd calls of this program (the editor's platform is
// linked in) fail as on an older kernel or in a sandbox: pidfd_open with
// `openError`, waitid on a pidfd with `waitError`; 0 passes a call through.
// Any thread may make the calls; one instance at a time.
class RefusedPidfdCalls {
public:
    RefusedPidfdCalls(int openError, int waitError);
    ~RefusedPidfdCalls();
    RefusedPidfdCalls(const RefusedPidfdCalls&) = delete;
    RefusedPidfdCalls& operator=(const RefusedPidfdCalls&) = delete;
};

} // namespace zelvane::test

#endif
