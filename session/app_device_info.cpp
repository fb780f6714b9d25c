#include "session/app_device_info.h"

#include <array>
#include <climits>

#include "support/byte_strings.h"

namespace {

// Providers of tag texts by name. None is registered in this system; a
// provider's text would be cut by the tag's arguments before it replaces the
// tag.
struct DeviceInfoProvider {
    const char *name;
    std::string (*text)();
};
constexpr std::array<DeviceInfoProvider, 0> kProviders = {};

std::string providerText(const std::string &name)
{
    for (const DeviceInfoProvider &provider : kProviders) {
        if (name == provider.name)
            return provider.text();
    }
    return std::string();
}

constexpr size_t kMaxArguments = 6;

// An index as the foundation reads it, limited to the int range so that the
// sums below stay exact.
long long readIndex(const std::string &text)
{
    long value = tavatoi(text.c_str());
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return value;
}

enum class TagState {
    Text,       // outside a tag
    Name,       // after "<"
    Arguments,  // after the name's ":"
};

}  // namespace

std::string app_device_info_cut(const std::string &value, const std::vector<std::string> &arguments)
{
    const long long length = static_cast<long long>(value.size());
    // No last index to stand on.
    if (length == 0 || (arguments.size() != 1 && arguments.size() != 2))
        return value;
    long long start = readIndex(arguments[0]);
    long long end = arguments.size() == 2 && !arguments[1].empty() ? readIndex(arguments[1]) : length - 1;
    if (start < 0)
        start += length;
    if (start < 0)
        start = 0;
    if (end < 0)
        end += length;
    if (end < 0 || end >= length)
        end = length - 1;
    if (start > end)
        start = end;
    return value.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1));
}

std::string app_preprocess_device_info(const std::string &text)
{
    if (text.find('<') == std::string::npos)
        return text;
    std::string out;
    std::string name;
    std::vector<std::string> arguments;
    bool dropping = false;
    TagState state = TagState::Text;
    auto endTag = [&] {
        out += app_device_info_cut(providerText(name), arguments);
        state = TagState::Text;
    };
    for (char c : text) {
        switch (state) {
        case TagState::Text:
            if (c == '<') {
                name.clear();
                arguments.clear();
                dropping = false;
                state = TagState::Name;
            } else {
                out += c;
            }
            break;
        case TagState::Name:
            if (c == '>') {
                endTag();
            } else if (c == ':') {
                arguments.emplace_back();
                state = TagState::Arguments;
            } else {
                name += c;
            }
            break;
        case TagState::Arguments:
            if (c == '>') {
                endTag();
            } else if (c == ',') {
                // Past the sixth, arguments are read and dropped.
                if (arguments.size() < kMaxArguments)
                    arguments.emplace_back();
                else
                    dropping = true;
            } else if (!dropping) {
                arguments.back() += c;
            }
            break;
        }
    }
    return out;
}
