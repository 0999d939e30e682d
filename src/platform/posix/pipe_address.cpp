#include "platform/posix/pipe_address.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/pipe.h"
#include "platform/posix/wait.h"

namespace {

constexpr char address_prefix[] = "zorva-pipe/";
constexpr std::size_t prefix_length = sizeof address_prefix - 1;
// An abstract address is a NUL and then up to this many bytes.
constexpr std::size_t address_bytes_max = sizeof(sockaddr_un::sun_path) - 1;
constexpr std::size_t name_room = address_bytes_max - prefix_length;
// A shortened name keeps its start and ends in '~' and 16 hexadecimal digits of a hash of the whole name.
constexpr std::size_t hash_digits = 16;
constexpr std::size_t kept_length = name_room - 1 - hash_digits;

constexpr uint64_t fnv_offset = 14695981039346656037ull;
constexpr uint64_t fnv_prime = 1099511628211ull;

uint64_t name_hash(const char* name, std::size_t length) {
    uint64_t hash = fnv_offset;
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<uint8_t>(name[i])) * fnv_prime;
    return hash;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The fields of a line of /proc/net/unix: "Num: RefCount Protocol Flags Type St Inode Path".
constexpr std::size_t path_field = 7;
constexpr unsigned long accepts_connections = 0x10000; // the kernel's __SO_ACCEPTCON: a listening socket
constexpr unsigned long seqpacket_type = 5;

// A listening SOCK_SEQPACKET entry under our prefix gives its name; every other line gives nothing.
bool served_name_of_line(char* line, const char** name, std::size_t* length) {
    char* fields[path_field + 1] = {};
    std::size_t count = 0;
    for (char* p = line; *p != '\0' && count <= path_field;) {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        fields[count++] = p;
        if (count == path_field + 1) break; // the path runs to the end of the line
        while (*p != ' ' && *p != '\0') ++p;
        if (*p == ' ') *p++ = '\0';
    }
    if (count != path_field + 1) return false;
    const unsigned long flags = std::strtoul(fields[3], nullptr, 16);
    const unsigned long type = std::strtoul(fields[4], nullptr, 16);
    if ((flags & accepts_connections) == 0 || type != seqpacket_type) return false;
    const char* path = fields[path_field];
    if (path[0] != '@' || std::strncmp(path + 1, address_prefix, prefix_length) != 0) return false;
    *name = path + 1 + prefix_length;
    *length = std::strlen(*name);
    return true;
}

} // namespace

bool pipe_names_match(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

void pipe_address_name(const pipe_address& where, const char** name, std::size_t* length) {
    *name = where.address.sun_path + 1 + prefix_length;
    *length = where.size - offsetof(sockaddr_un, sun_path) - 1 - prefix_length;
}

bool pipe_name_is_shortened(const char* name, std::size_t length) {
    if (length != name_room || name[kept_length] != '~') return false;
    for (std::size_t i = kept_length + 1; i < length; ++i) {
        if (!is_hex_digit(name[i])) return false;
    }
    return true;
}

bool pipe_address_of(const char* name, pipe_address* out) {
    const std::size_t length = std::strlen(name);
    if (length > plat_pipe_name_max) return false;
    *out = {};
    out->address.sun_family = AF_UNIX;
    // The leading NUL makes the address abstract; its length is the size we give, with no NUL at the end.
    char* path = out->address.sun_path + 1;
    std::copy_n(address_prefix, prefix_length, path);
    out->shortened = length > name_room;
    if (!out->shortened) {
        std::copy_n(name, length, path + prefix_length);
        out->size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + prefix_length + length);
        return true;
    }
    std::copy_n(name, kept_length, path + prefix_length);
    char* tail = path + prefix_length + kept_length;
    *tail++ = '~';
    uint64_t hash = name_hash(name, length);
    for (std::size_t i = hash_digits; i-- > 0; hash >>= 4) tail[i] = "0123456789abcdef"[hash & 0xF];
    out->size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address_bytes_max);
    return true;
}

bool pipe_walk_served(served_name_fn fn, void* user) {
    const int fd = open("/proc/net/unix", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Streams the table through a fixed buffer; a line too long for it cannot be one of ours and is skipped.
    char buffer[4096];
    std::size_t held = 0;
    bool skipping = false;
    bool first_line = true;
    bool go_on = true;
    while (go_on) {
        const ssize_t got = read(fd, buffer + held, sizeof buffer - held);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        held += static_cast<std::size_t>(got);
        std::size_t start = 0;
        for (std::size_t i = 0; i < held && go_on; ++i) {
            if (buffer[i] != '\n') continue;
            buffer[i] = '\0';
            const char* name = nullptr;
            std::size_t length = 0;
            if (!skipping && !first_line && served_name_of_line(buffer + start, &name, &length)) {
                go_on = fn(name, length, user);
            }
            first_line = false;
            skipping = false;
            start = i + 1;
        }
        if (start == 0 && held == sizeof buffer) {
            skipping = true;
            held = 0;
            continue;
        }
        std::memmove(buffer, buffer + start, held - start);
        held -= start;
    }
    close_descriptor(fd);
    return true;
}

namespace {
struct find_request {
    const char* name;
    std::size_t length;
    char* out;
    bool found;
};
} // namespace

bool pipe_find_served(const char* name, char* out) {
    find_request request{name, std::strlen(name), out, false};
    if (request.length > name_room) return false; // shortened names are found by their exact address only
    const auto match = [](const char* served, std::size_t length, void* user) {
        auto* r = static_cast<find_request*>(user);
        if (length != r->length || !pipe_names_match(served, r->name, length)) return true;
        std::memcpy(r->out, served, length);
        r->out[length] = '\0';
        r->found = true;
        return false;
    };
    return pipe_walk_served(match, &request) && request.found;
}
