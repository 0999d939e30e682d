// Who we are, as the CONNECT request tells the service: the executable's directory and name in UTF-16.

#include <cstring>

#include "clp_client/clp_client_internal.h"
#include "platform/process.h"

namespace {

constexpr std::size_t path_bytes = 4096;

// Decodes UTF-8 into UTF-16 units, at most capacity - 1 of them. False for malformed bytes or too many units.
bool to_utf16(const char* text, std::size_t length, uint16_t (&out)[clp_client_executable_units], uint32_t* bytes) {
    std::size_t units = 0;
    std::size_t i = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (i < length) {
        uint32_t code = s[i];
        std::size_t extra = 0;
        if (code >= 0xF0) {
            code &= 0x07, extra = 3;
        } else if (code >= 0xE0) {
            code &= 0x0F, extra = 2;
        } else if (code >= 0xC0) {
            code &= 0x1F, extra = 1;
        } else if (code >= 0x80) {
            return false;
        }
        if (i + extra >= length && extra != 0) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            code = code << 6 | (s[i + k] & 0x3F);
        }
        i += extra + 1;
        const std::size_t needed = code >= 0x10000 ? 2 : 1;
        if (units + needed >= clp_client_executable_units) return false;
        if (needed == 2) {
            code -= 0x10000;
            out[units++] = static_cast<uint16_t>(0xD800 | code >> 10);
            out[units++] = static_cast<uint16_t>(0xDC00 | (code & 0x3FF));
        } else {
            out[units++] = static_cast<uint16_t>(code);
        }
    }
    out[units] = 0;
    *bytes = static_cast<uint32_t>(units * 2);
    return true;
}

} // namespace

bool clp_client_split_path(const char* path, std::size_t length, uint16_t (&directory)[clp_client_executable_units],
                           uint32_t* directory_bytes, uint16_t (&name)[clp_client_executable_units],
                           uint32_t* name_bytes) {
    std::size_t start = 0;
    if (length >= 2 && path[1] == ':') start = 2; // the drive is not sent
    std::size_t file = start;
    for (std::size_t i = start; i < length; ++i) {
        if (path[i] == '\\' || path[i] == '/') file = i + 1;
    }
    std::size_t end = length;
    for (std::size_t i = length; i > file; --i) {
        if (path[i - 1] == '.') {
            end = i - 1;
            break;
        }
    }
    return to_utf16(path + start, file - start, directory, directory_bytes) &&
           to_utf16(path + file, end - file, name, name_bytes);
}

bool clp_client_executable_name(uint16_t (&directory)[clp_client_executable_units], uint32_t* directory_bytes,
                                uint16_t (&name)[clp_client_executable_units], uint32_t* name_bytes) {
    char path[path_bytes];
    // The length alone tells success: a path cut to fit would name another program.
    const std::size_t length = plat_executable_path(path, sizeof path);
    if (length == 0 || length + 4 >= sizeof path) return false;
    return clp_client_split_path(path, length, directory, directory_bytes, name, name_bytes);
}
