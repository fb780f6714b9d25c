// PNG writing: signature, IHDR, one IDAT of the zlib-compressed rows (each
// with filter byte 0), IEND; every chunk with its CRC-32.
#include "graphics/png_writer.h"

#include <zlib.h>

#include "support/atomic_file.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

void putBig32(std::string &out, uint32_t value)
{
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

void putChunk(std::string &out, const char type[4], const std::string &data)
{
    putBig32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.append(type, 4);
    out += data;
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(out.data() + start), static_cast<uInt>(out.size() - start));
    putBig32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::string GdEncodePng(const uint8_t *pixels, int width, int height, int pitch)
{
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4)
        return {};
    const size_t rowBytes = static_cast<size_t>(width) * 4 + 1;
    const size_t rawBytes = rowBytes * static_cast<size_t>(height);
    if (rawBytes > 0x7fffffffu)
        return {};
    std::vector<uint8_t> raw(rawBytes);
    for (int y = 0; y < height; ++y) {
        const uint8_t *in = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        uint8_t *out = raw.data() + static_cast<size_t>(y) * rowBytes;
        *out++ = 0;  // filter: none
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2];  // memory holds B, G, R, A
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    uLongf packed = compressBound(static_cast<uLong>(rawBytes));
    std::string idat(packed, '\0');
    if (compress2(reinterpret_cast<Bytef *>(&idat[0]), &packed, raw.data(), static_cast<uLong>(rawBytes),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    idat.resize(packed);

    std::string header;
    putBig32(header, static_cast<uint32_t>(width));
    putBig32(header, static_cast<uint32_t>(height));
    header.push_back(8);  // bits per sample
    header.push_back(6);  // colour type: RGBA
    header.push_back(0);  // deflate
    header.push_back(0);  // adaptive filtering
    header.push_back(0);  // no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", idat);
    putChunk(png, "IEND", std::string());
    return png;
}

bool GdWritePng(const char *path, const uint8_t *pixels, int width, int height, int pitch)
{
    if (!path || !*path)
        return false;
    std::string png = GdEncodePng(pixels, width, height, pitch);
    if (png.empty())
        return false;
    // A temporary file of a name of its own, never one a link may stand at.
    return AtomicWriteFile(path, png.data(), png.size(), -1, false);
}
