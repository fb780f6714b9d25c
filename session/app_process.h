// What the session core keeps for the whole process rather than for one
// session: besides the session table (app_core.h) and the environment new
// sessions start with (app_env.h), the only state of session/ that no session
// owns. Qt main thread only, but for the key generator's two fields, which
// the generator's thread writes while the main thread waits for it.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "session/app_core.h"

class TavScreens;

struct app_process {
    app_process();
    ~app_process();
    app_process(const app_process &) = delete;
    app_process &operator=(const app_process &) = delete;

    // The feature switches (g_TavFeatureList), set once at start-up.
    unsigned char features[kTavFeatureCount] = {};
    // The last key generation's error number and report (keygenErrno,
    // keygenFailure).
    int keygen_errno = 0;
    std::string keygen_failure;
    // The secret store: the handles this program made, and why its last
    // change failed, in words for the user.
    unsigned secret_handles = 0;
    std::string secret_last_failure;
    // The counters that keep generated names apart within the same second:
    // app_create_unique_filename's and app_create_unique_config_path's.
    unsigned unique_filenames = 0;
    unsigned unique_config_paths = 0;
    // Configuration files already reported unreadable in this run: every new
    // session looks for the default again, and one box per file is enough.
    std::set<std::string> reported_unreadable;
    // Settings files already reported to keep a password in clear in this
    // run, for the same reason.
    std::set<std::string> reported_clear_secrets;
    // Secret stores already reported too large to use in this run.
    std::set<std::string> reported_large_stores;
    // Files already reported in this run not to take what a log-in box was
    // asked to save (a full disk, a folder the user cannot write).
    std::set<std::string> reported_unkept_logins;
    // A change of the program's own settings file that could not be saved
    // was told in this run: later saves that fail as well say nothing more.
    bool reported_unsaved_settings = false;
    // Files and folders of the configuration a start could not write that
    // were told in this run, and the texts of the box not yet shown.
    std::set<std::string> reported_start_not_saved;
    std::vector<std::string> start_not_saved_pending;
    // Why the default configuration could not be saved at its last lookup;
    // "" when it was read or written.
    std::string default_config_not_saved;
    // The code-page table app_codepage_path found last; its text is what the
    // call returns.
    std::string codepage_path;
    // The fixed-pitch face printing uses (UTF-8), looked up at the first print
    // job; empty until then.
    std::string print_family;
    // Rewrite engines dropped while a pass or hook still used them; they wait
    // for the next screen processing of any session. Not a session's: an
    // engine can outlive the session that dropped it.
    std::vector<std::unique_ptr<TavScreens>> retired_engines;
};

// The process's record.
app_process &app_process_state();
