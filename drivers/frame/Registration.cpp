#include "drivers/frame/Registration.h"

namespace qz::frame {
namespace {

// A list is well formed when its two counts span it exactly up to the closing 0.
template <size_t N> constexpr bool wellFormed(const uint8_t (&list)[N]) {
    const size_t types = 1 + size_t{list[0]};
    return types < N && types + 1 + list[types] + 1 == N && list[N - 1] == 0;
}
static_assert(wellFormed(kStormbayCapabilities) && kStormbayCapabilities[0] == 60);
static_assert(wellFormed(kDbase3Capabilities) && kDbase3Capabilities[0] == 57);

} // namespace

CapabilityLists capabilityLists(const uint8_t* capabilities) {
    const uint8_t operationCount = capabilities[0];
    const uint8_t* types = capabilities + 1 + operationCount;
    return {capabilities + 1, operationCount, types + 1, types[0]};
}

} // namespace qz::frame
