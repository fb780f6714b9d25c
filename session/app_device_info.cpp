#include "session/app_device_info.h"

#include <array>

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

enum class TagState {
    Text,       // outside a tag
    Name,       // after "<"
    Arguments,  // after the name's ":"
};

}  // namespace

std::string app_preprocess_device_info(const std::string &text)
{
    if (text.find('<') == std::string::npos)
        return text;
    std::string out;
    std::string name;
    TagState state = TagState::Text;
    for (char c : text) {
        switch (state) {
        case TagState::Text:
            if (c == '<') {
                name.clear();
                state = TagState::Name;
            } else {
                out += c;
            }
            break;
        case TagState::Name:
            if (c == '>') {
                out += providerText(name);
                state = TagState::Text;
            } else if (c == ':') {
                state = TagState::Arguments;
            } else {
                name += c;
            }
            break;
        case TagState::Arguments:
            // Arguments only cut a provider's text; without providers they
            // are skipped whole.
            if (c == '>') {
                out += providerText(name);
                state = TagState::Text;
            }
            break;
        }
    }
    return out;
}
