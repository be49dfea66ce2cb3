/*
 * Lists neighbour indices by walking outwards from the shown image, clipped at both ends of the
 * folder.
 */
#include "browsing/read_ahead.h"

namespace viewer {

std::vector<std::size_t> readAheadOrder(std::size_t count, std::size_t shown, Travel travel) {
    std::vector<std::size_t> order;
    if (shown >= count) return order;
    const auto ahead = [&](std::size_t n) {
        for (std::size_t k = 1; k <= n && shown + k < count; ++k) order.push_back(shown + k);
    };
    const auto behind = [&](std::size_t n) {
        // Stopping at k == shown ends at index 0 and keeps the unsigned subtraction from wrapping.
        for (std::size_t k = 1; k <= n && k <= shown; ++k) order.push_back(shown - k);
    };
    // With count 10 and shown 5, Forward gives 6, 7, 4 and Backward gives 4, 3, 6.
    if (travel == Travel::Forward) {
        ahead(kReadAheadForward);
        behind(kReadAheadBackward);
    } else {
        behind(kReadAheadForward);
        ahead(kReadAheadBackward);
    }
    return order;
}

}  // namespace viewer
