// Painting of the text-cell window and its status line. Not built yet: the
// render step that draws from the cells takes this place.
#include "ibm/fws.h"

void stdiopaint(te3270 *te, pgltagHWND *dc, const pgltagRECT *rect) {}
void stdiopaintEx(te3270 *te, pgltagHWND *dc, const pgltagRECT *rect, int flags, int selection) {}
void paintStatus(te3270 *te, pgltagHWND *dc) {}
void clearStatus(te3270 *te) {}
void update_screen_now(te3270 *te) {}
void just_update_screen_now(te3270 *te) {}
void update_workspace_now(te3270 *te) {}
