// The window layer's Qt half: installs the toolkit table (pgl_window.h) with
// the application object `TavApplication`, main windows, the bell, message
// boxes, the text-entry dialog and the clipboard. A program with windows
// calls it once before its first wininit; a headless one does not.
#pragma once

void pgl_qt_install();

// The dialogs and the clipboard as the toolkit table carries them.
void pgl_qt_fatal_error(struct pgl_s *pgl, int code, const char *message);
void pgl_qt_warning(struct pgl_s *pgl, const char *title, const char *message);
void pgl_qt_warning_shown(struct pgl_s *pgl, const char *title, const char *message);
bool pgl_qt_yes_no(struct pgl_s *pgl, const char *title, const char *message);
char *pgl_qt_entry(struct pgl_s *pgl, const char *title, int password, const char *message, const char *save_text,
                   int *flags);
char *pgl_qt_copy_text(struct pgl_s *pgl);
