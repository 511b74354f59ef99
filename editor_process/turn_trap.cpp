#include "editor_process/turn_trap.h"

namespace zelvane::platform {

void TurnTrap::beforeTurn(bool needed) {
    // Closing a trap ends the range of requests it covers; GDK forgets it
    // once the last of them is answered.
    if (open && (!needed || NextRequest(gtk.xDisplay) != firstRequest)) open.reset();
    if (needed) coverFromNow();
}

void TurnTrap::coverFromNow() {
    if (open) return;
    firstRequest = NextRequest(gtk.xDisplay);
    open.emplace(gtk);
}

} // namespace zelvane::platform
