// The process-wide session table. Slots are never compacted: a removed
// session leaves a null slot that the next new session takes, and the count of
// slots in use only grows, so a lookup scans every slot below it.
#include <cstdlib>

#include "session/app_core.h"
#include "support/trace.h"

app_s *app_list[kAppListSlots] = {};
int app_list_size = 0;

void app_add(app_s *app)
{
    if (!app)
        return;
    int slot = 0;
    for (; slot < app_list_size && slot < kAppListSlots; ++slot) {
        if (app_list[slot] == app) {
            TE_Trace(TRACE_ERRORS, "App pointer %p is already in list at position %d\n", static_cast<void *>(app),
                     slot);
            return;
        }
        if (!app_list[slot])
            break;
    }
    if (slot >= kAppListSlots) {
        TE_Trace(TRACE_ERRORS, "App pointer %p can't be inserted app_size = %d\n", static_cast<void *>(app),
                 app_list_size);
        return;
    }
    app_list[slot] = app;
    if (slot >= app_list_size)
        app_list_size = slot + 1;
}

void app_remove(app_s *app)
{
    if (!app)
        return;
    int first = -1;
    for (int i = 0; i < app_list_size; ++i) {
        if (app_list[i] != app)
            continue;
        app_list[i] = nullptr;
        if (first < 0)
            first = i;
        else
            TE_Trace(TRACE_ERRORS, "App pointer %p was removed from %d, but is also in list at position %d\n",
                     static_cast<void *>(app), first, i);
    }
    if (first < 0)
        TE_Trace(TRACE_ERRORS, "App pointer %p was not found in list to remove\n", static_cast<void *>(app));
}

bool app_validate(app_s *app)
{
    if (!app)
        return false;
    int found = -1;
    for (int i = 0; i < app_list_size; ++i) {
        if (app_list[i] != app)
            continue;
        if (found >= 0) {
            // Only new sessions are added and a destroyed one is removed: a
            // second slot means the table is corrupt.
            TE_Trace(TRACE_ERRORS, "App pointer %p was in list at %d, but is also in list at position %d\n",
                     static_cast<void *>(app), found, i);
            std::abort();
        }
        found = i;
    }
    return found >= 0;
}
