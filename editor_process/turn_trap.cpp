#include "editor_process/turn_trap.h"

namespace zelvane::platform {

void TurnTrap::beforeTurn(bool hostHoldsAView) {
    // Closing a trap ends the range of requests it covers; GDK forgets it
    // once the last of them is answered.
    if (open && (!hostHoldsAView || NextRequest(gtk.xDisplay) != firstRequest)) open.reset();
    if (!open && hostHoldsAView) {
        firstRequest = NextRequest(gtk.xDisplay);
        open.emplace(gtk);
    }
}

} // namespace zelvane::platform
