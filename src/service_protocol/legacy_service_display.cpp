#include "service_protocol/legacy_service_display.h"

#include <cstring>

namespace {
// The endpoint's form of a system id: lower case, and '\' where the system writes '#'.
void to_endpoint_form(const char* id, char (&out)[sizeof plat_display::device_id]) {
    size_t i = 0;
    for (; i + 1 < sizeof out && id[i] != '\0'; ++i) {
        const char c = id[i];
        out[i] = c == '#' ? '\\' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    out[i] = '\0';
}
} // namespace

static_assert(sizeof plat_display::device_name <= legacy_service_adapter_name_bytes,
              "every adapter name fits the record");

bool display_search_visit(const plat_display* adapter, const plat_display* monitor, void* search) {
    auto* s = static_cast<display_search*>(search);
    // An empty id is a part of every id, and would name whichever monitor came first.
    if (s->monitor_id == nullptr || s->monitor_id[0] == '\0') return false;
    char id[sizeof plat_display::device_id];
    to_endpoint_form(monitor->device_id, id);
    if (std::strstr(id, s->monitor_id) == nullptr) return true;
    std::memcpy(s->adapter_name, adapter->device_name, sizeof adapter->device_name);
    s->adapter_name[sizeof adapter->device_name - 1] = '\0';
    s->found = true;
    return false;
}

bool find_display_adapter(char (&out_name)[legacy_service_adapter_name_bytes], const char* monitor_id) {
    display_search search{monitor_id, {}, false};
    if (!plat_display_list(&display_search_visit, &search) || !search.found) return false;
    std::memcpy(out_name, search.adapter_name, sizeof out_name);
    return true;
}
