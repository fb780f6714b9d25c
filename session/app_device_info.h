// Device-information tags in a setting's text: "<" name [":" argument
// {"," argument}] ">". Each tag is replaced by its provider's text, cut by the
// arguments; no provider exists in this system, so every tag reads as "".
#pragma once

#include <string>
#include <vector>

// The text with every tag replaced; a tag the text's end cuts short is dropped.
std::string app_preprocess_device_info(const std::string &text);

// A provider's text cut by a tag's arguments: one index takes from there to
// the end, two from the first to the second (an empty second: the end), any
// other count the whole text. Negative indexes count from the end; indexes
// past the text stand at its ends; the empty text stays empty.
std::string app_device_info_cut(const std::string &value, const std::vector<std::string> &arguments);
