// Replies of the ANSI/VT family to the host and the device control strings.
#include "terminal/te.h"

void vtscmd(te_s *te, const char *text) {}
void sndcsi(te_s *te, const char *text) {}
void snddcs(te_s *te, const char *text) {}
void sndrep(te_s *te, int mode, int value) {}
void vt_ident(te_s *te, int secondary) {}
void dcstring(te_s *te, int byte) {}
void vt3reqsetting(te_s *te) {}
void vt3curinforep(te_s *te) {}
void vt3tabinforep(te_s *te) {}
void vt3savecurtabinfo(te_s *te, int n) {}
void vt3restcurinfo(te_s *te) {}
void vt3resttabinfo(te_s *te) {}
void vt3rstrcurtabinfo(te_s *te) {}
void vt3termstaterep(te_s *te) {}
void vt3resttermstate(te_s *te) {}
