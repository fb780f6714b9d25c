// The session core's side of its character terminal: the services the
// terminal asks for through its host table (terminal/te_host.h), by the names
// the session core knows them by, and the table that carries them.
#pragma once

#include <string>

#include "terminal/te_host.h"

struct app_s;

// The host table of a terminal run by `session`: bytes to its connection, its
// title, cursor and size reports, its print jobs and the code-page file.
te_host app_terminal_host(app_s *session);

// Path of the code-page file ("codepage.dat", or "ibmcodepage.dat" when ibm is
// non-zero); the empty text when there is none. The text stays valid until the
// next call.
const char *app_codepage_path(int ibm);

// The host set a title: kept as the session's host title and shown in the
// window title. It is plain text: control characters are dropped and it is
// cut after kHostTitleMaxCharacters characters.
void app_set_te_title(app_s *session, const char *text);
constexpr int kHostTitleMaxCharacters = 256;
std::string app_host_title_text(const char *text);
