/*
 * Sets up the regular-expression library once per process; the static's initialiser runs a single
 * time, even when several threads make the first call together.
 */
#include "rewrite/onig_limits.h"

void tavRegexInitialize()
{
    static const bool initialized = [] {
        OnigEncoding encodings[] = {TAV_REGEX_ENCODING};
        onig_initialize(encodings, 1);
        onig_set_retry_limit_in_match(kTavRegexRetryLimitInMatch);
        onig_set_retry_limit_in_search(kTavRegexRetryLimitInSearch);
        onig_set_match_stack_limit_size(kTavRegexMatchStackLimit);
        return true;
    }();
    (void)initialized;
}
