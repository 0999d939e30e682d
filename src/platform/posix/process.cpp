#include "platform/process.h"

#include <dirent.h>
#include <errno.h>
#include <sys/random.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/utf8_cut.h"

namespace {

// The target of a link under /proc, or 0 when it cannot be read.
std::size_t read_link(const char* path, char* out, std::size_t capacity) {
    const ssize_t length = readlink(path, out, capacity);
    return length > 0 && static_cast<std::size_t>(length) < capacity ? static_cast<std::size_t>(length) : 0;
}

} // namespace

uint32_t plat_process_id() {
    return static_cast<uint32_t>(getpid());
}

std::size_t plat_executable_path(char* out, std::size_t capacity) {
    char path[PATH_MAX];
    const std::size_t length = read_link("/proc/self/exe", path, sizeof path);
    return length == 0 ? 0 : copy_cut(path, length, out, capacity);
}

bool plat_process_image_path(uint32_t process_id, char* out, std::size_t capacity) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%u/exe", process_id);
    char path[PATH_MAX];
    const std::size_t length = read_link(link, path, sizeof path);
    if (length == 0 || length >= capacity) return false;
    std::memcpy(out, path, length);
    out[length] = '\0';
    return true;
}

bool plat_uuid_text(char out[plat_uuid_text_bytes]) {
    unsigned char bytes[16];
    std::size_t have = 0;
    while (have < sizeof bytes) {
        const ssize_t got = getrandom(bytes + have, sizeof bytes - have, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        have += static_cast<std::size_t>(got);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // the standard variant
    std::snprintf(out, plat_uuid_text_bytes, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                  bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return true;
}

bool plat_display_list(plat_display_fn /*fn*/, void* /*user*/) {
    return false;
}

uint32_t plat_open_handle_count() {
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) return 0;
    uint32_t count = 0;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(listing);
    return count - 1; // the listing's own descriptor
}

bool plat_running_under_wine() {
    return false;
}
