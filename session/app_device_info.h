// Device-information tags in a setting's text: "<" name [":" argument
// {"," argument}] ">". Each tag is replaced by its provider's text, cut by the
// arguments; no provider exists in this system, so every tag reads as "".
#pragma once

#include <string>

// The text with every tag replaced; a tag the text's end cuts short is dropped.
std::string app_preprocess_device_info(const std::string &text);
