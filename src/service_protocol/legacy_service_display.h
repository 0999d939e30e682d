#pragma once
// Finding the display adapter that drives the endpoint's monitor. The endpoint names the monitor by its device
// interface id in lower case with '\' for '#'; the system lists ids in its own case with '#'.

#include "platform/process.h"
#include "service_protocol/legacy_service.h"

struct display_search {
    const char* monitor_id; // as the endpoint sent it; an empty id names no monitor
    char adapter_name[legacy_service_adapter_name_bytes];
    bool found;
};

// A plat_display_fn: looks at one monitor of one adapter, and stops the listing at the first match, with the
// adapter's name in the search.
bool display_search_visit(const plat_display* adapter, const plat_display* monitor, void* search);

// Runs the search over the machine's displays. False when nothing matched or no display could be listed.
[[nodiscard]] bool find_display_adapter(char (&out_name)[legacy_service_adapter_name_bytes], const char* monitor_id);
