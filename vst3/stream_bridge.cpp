#include "vst3/stream_bridge.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zelvane::vst3 {

namespace {

// IBStream counts bytes in 32 bits.
constexpr std::uint64_t kLargestCall = std::numeric_limits<int32>::max();

IBStream& streamOf(void* context) { return *static_cast<IBStream*>(context); }

} // namespace

StreamBridge::StreamBridge(IBStream& stream)
    : stream_(stream),
      input_{
          .ctx = &stream_,
          .read = [](const clap_istream* in, void* buffer, std::uint64_t size) noexcept -> std::int64_t {
              if (buffer == nullptr) return -1;
              const auto asked = static_cast<int32>(std::min(size, kLargestCall));
              int32 delivered = 0;
              if (streamOf(in->ctx).read(buffer, asked, &delivered) != kResultOk) return -1;
              if (delivered < 0 || delivered > asked) return -1;
              return delivered;
          },
      },
      output_{
          .ctx = &stream_,
          .write = [](const clap_ostream* out, const void* buffer,
                      std::uint64_t size) noexcept -> std::int64_t {
              if (buffer == nullptr) return -1;
              const auto offered = static_cast<int32>(std::min(size, kLargestCall));
              int32 taken = 0;
              if (streamOf(out->ctx).write(const_cast<void*>(buffer), offered, &taken) != kResultOk)
                  return -1;
              if (taken < 0 || taken > offered) return -1;
              return taken;
          },
      } {}

} // namespace zelvane::vst3
