#pragma once

// The Win32 API for the Windows side of the platform layer, without the
// min/max macros and the rarely used parts of <windows.h>.
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
