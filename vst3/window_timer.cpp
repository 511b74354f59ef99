#if defined(_WIN32)

#include "vst3/window_timer.h"

#include "editor/platform/win32_api.h"

namespace zelvane::vst3 {

namespace {

constexpr wchar_t kClassName[] = L"ZelvaneVst3TimerWindow";

LRESULT CALLBACK timerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        auto* timer = reinterpret_cast<WindowTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (timer != nullptr) timer->fire(static_cast<std::uintptr_t>(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HINSTANCE ownModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&timerWindowProc), &module);
    return module;
}

} // namespace

WindowTimer::WindowTimer(Callback callback, void* context) : callback_(callback), context_(context) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = timerWindowProc;
    windowClass.hInstance = ownModule();
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass); // fails harmlessly once the class exists
    HWND window =
        CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ownModule(), nullptr);
    if (window == nullptr) return;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
}

// The last window gone, the class goes too: a host that unloads and later
// reloads the module must not find the class with a window procedure that
// pointed into the old copy. While other windows remain this fails harmlessly.
WindowTimer::~WindowTimer() {
    if (window_ != nullptr) DestroyWindow(static_cast<HWND>(window_));
    UnregisterClassW(kClassName, ownModule());
}

bool WindowTimer::start(std::uintptr_t id, std::uint32_t periodMs) {
    if (window_ == nullptr) return false;
    return SetTimer(static_cast<HWND>(window_), id, periodMs, nullptr) != 0;
}

void WindowTimer::stop(std::uintptr_t id) {
    if (window_ != nullptr) KillTimer(static_cast<HWND>(window_), id);
}

void WindowTimer::fire(std::uintptr_t id) { callback_(context_, id); }

} // namespace zelvane::vst3

#endif
