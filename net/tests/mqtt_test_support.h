// Helpers shared by the MQTT client's tests: hex text and cutting a byte
// stream into whole packets.
#pragma once

#include "net/mqtt_client.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mqtttest {

// "10 0F 00 04" -> bytes; blanks are ignored.
inline std::string unhex(const std::string &text)
{
    std::string bytes;
    int high = -1;
    for (char c : text) {
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<char>(high * 16 + value));
            high = -1;
        }
    }
    return bytes;
}

inline std::string hex(const void *data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        if (i)
            text.push_back(' ');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

inline std::string hex(const std::string &bytes)
{
    return hex(bytes.data(), bytes.size());
}

// Whole packets at the front of stream, removed from it; a partial packet
// stays. The fixed-header decoder takes any type the client sends.
inline std::vector<std::string> takePackets(std::string &stream)
{
    std::vector<std::string> packets;
    for (;;) {
        mqtt_response response{};
        ssize_t header =
            mqtt_unpack_fixed_header(&response, reinterpret_cast<const uint8_t *>(stream.data()), stream.size());
        if (header <= 0)
            break;
        size_t size = static_cast<size_t>(header) + response.fixed_header.remaining_length;
        packets.push_back(stream.substr(0, size));
        stream.erase(0, size);
    }
    return packets;
}

inline int packetType(const std::string &packet)
{
    return packet.empty() ? -1 : static_cast<uint8_t>(packet[0]) >> 4;
}

// The packet id of a PUBACK/PUBREC/PUBREL/PUBCOMP/SUBSCRIBE/UNSUBSCRIBE, or of
// a PUBLISH with QoS > 0 (after its topic).
inline uint16_t packetId(const std::string &packet)
{
    mqtt_response response{};
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(packet.data());
    ssize_t header = mqtt_unpack_fixed_header(&response, bytes, packet.size());
    if (header <= 0)
        return 0;
    const uint8_t *body = bytes + header;
    if (packetType(packet) == MQTT_CONTROL_PUBLISH)
        return __mqtt_unpack_uint16(body + 2 + __mqtt_unpack_uint16(body));
    return __mqtt_unpack_uint16(body);
}

}  // namespace mqtttest
