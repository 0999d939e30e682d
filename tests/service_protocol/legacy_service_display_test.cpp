#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "legacy_service_fixture.h"
#include "service_protocol/legacy_service_display.h"

namespace {

plat_display display(const char* name, const char* id) {
    plat_display d{};
    std::strncpy(d.device_name, name, sizeof d.device_name - 1);
    std::strncpy(d.device_id, id, sizeof d.device_id - 1);
    return d;
}

struct listed_monitor {
    plat_display adapter;
    plat_display monitor;
};

// Runs the search over `list` the way the system's listing would: in order, until the visitor stops it.
display_search search_over(const std::vector<listed_monitor>& list, const char* monitor_id, size_t* visited) {
    display_search search{monitor_id, {}, false};
    *visited = 0;
    for (const auto& entry : list) {
        ++*visited;
        if (!display_search_visit(&entry.adapter, &entry.monitor, &search)) break;
    }
    return search;
}

TEST(legacy_service_display, finds_the_first_monitor_whose_id_holds_the_endpoints_id) {
    const plat_display first = display("\\\\.\\DISPLAY1", "");
    const plat_display second = display("\\\\.\\DISPLAY2", "");
    const std::vector<listed_monitor> list = {
        {first, display("\\\\.\\DISPLAY1\\Monitor0", "\\\\?\\DISPLAY#ABC0001#5&1a2b&0&UID256#{e6f07b5f}")},
        {second, display("\\\\.\\DISPLAY2\\Monitor0", "\\\\?\\DISPLAY#XYZ0042#5&3c4d&0&UID512#{e6f07b5f}")},
        {second, display("\\\\.\\DISPLAY2\\Monitor1", "\\\\?\\DISPLAY#XYZ0042#5&3c4d&0&UID513#{e6f07b5f}")},
    };
    const struct {
        const char* id;
        const char* adapter; // nullptr: not found
        size_t visited;
    } cases[] = {
        {"display\\xyz0042\\5&3c4d", "\\\\.\\DISPLAY2", 2}, // lower case, '\' for '#', first of two matches
        {"uid513", "\\\\.\\DISPLAY2", 3},
        {"\\\\?\\display\\abc0001\\", "\\\\.\\DISPLAY1", 1},
        {"XYZ0042", nullptr, 3},         // the endpoint's id is taken as sent, not lower-cased
        {"display#xyz0042", nullptr, 3}, // nor are its '#' turned
        {"uid999", nullptr, 3},
        {"", nullptr, 1}, // an empty id names no monitor, and the search stops at once
    };
    for (const auto& c : cases) {
        size_t visited = 0;
        const display_search found = search_over(list, c.id, &visited);
        EXPECT_EQ(found.found, c.adapter != nullptr) << c.id;
        if (c.adapter != nullptr) {
            EXPECT_STREQ(found.adapter_name, c.adapter) << c.id;
        }
        EXPECT_EQ(visited, c.visited) << c.id;
    }
}

TEST(legacy_service_display, a_monitor_id_that_fills_its_field_is_compared_whole) {
    std::string id(sizeof plat_display::device_id - 1, 'A');
    id.back() = 'Q';
    const std::vector<listed_monitor> list = {{display("adapter", ""), display("monitor", id.c_str())}};
    size_t visited = 0;
    EXPECT_TRUE(search_over(list, "aaq", &visited).found);
    EXPECT_FALSE(search_over(list, std::string(id.size() + 1, 'a').c_str(), &visited).found);
}

TEST(legacy_service_display, the_machines_search_agrees_with_its_listing) {
    // Linux lists no displays, so nothing is found there; Wine and Windows list theirs.
    plat_display adapter{};
    plat_display monitor{};
    char name[legacy_service_adapter_name_bytes] = "untouched";
    if (!legacy_service_first_monitor(&adapter, &monitor)) {
        EXPECT_FALSE(find_display_adapter(name, "display"));
        EXPECT_STREQ(name, "untouched");
        return;
    }
    const std::string id = legacy_service_endpoint_form(monitor.device_id);
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(find_display_adapter(name, id.c_str()));
    EXPECT_STREQ(name, adapter.device_name);
    EXPECT_FALSE(find_display_adapter(name, "no monitor has this id"));
}

} // namespace
