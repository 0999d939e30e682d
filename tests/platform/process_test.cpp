#include "platform/process.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/event.h"

namespace {

TEST(Process, NamesItsOwnExecutableAsTheSystemDoes) {
    EXPECT_NE(plat_process_id(), 0u);
    char path[1024];
    const std::size_t length = plat_executable_path(path, sizeof path);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::strlen(path), length);
    EXPECT_NE(std::string(path).find("platform_test"), std::string::npos) << path;
    char image[1024];
    ASSERT_TRUE(plat_process_image_path(plat_process_id(), image, sizeof image));
    EXPECT_STREQ(image, path);
    // Too small for the path: cut and terminated, and refused where a cut path would mislead.
    char small[8];
    EXPECT_EQ(plat_executable_path(small, sizeof small), 7u);
    EXPECT_EQ(std::strncmp(small, path, 7), 0);
    EXPECT_EQ(plat_executable_path(small, 0), 0u);
    EXPECT_FALSE(plat_process_image_path(plat_process_id(), small, sizeof small));
    EXPECT_FALSE(plat_process_image_path(0xFFFFFFF0u, image, sizeof image));
}

TEST(Process, UuidsAreRandomAndWrittenInTheStandardForm) {
    char first[plat_uuid_text_bytes];
    char second[plat_uuid_text_bytes];
    ASSERT_TRUE(plat_uuid_text(first));
    ASSERT_TRUE(plat_uuid_text(second));
    EXPECT_STRNE(first, second);
    ASSERT_EQ(std::strlen(first), 36u);
    for (std::size_t i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(first[i], '-');
        } else {
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(first[i])) &&
                        !std::isupper(static_cast<unsigned char>(first[i])))
                << first;
        }
    }
    EXPECT_EQ(first[14], '4') << "a random UUID is of version 4";
}

TEST(Process, DisplaysComeWithTheirAdapterAndTerminatedTexts) {
    struct listing {
        std::vector<std::pair<std::string, std::string>> names; // adapter, monitor
        int calls = 0;
        int stop_after = 0; // 0: never stop
    };
    const auto each = [](const plat_display* adapter, const plat_display* monitor, void* user) {
        auto* l = static_cast<listing*>(user);
        l->names.emplace_back(adapter->device_name, monitor->device_name);
        return ++l->calls != l->stop_after;
    };
    listing all;
    const bool listed = plat_display_list(each, &all);
#ifdef _WIN32
    // The system names each monitor under its adapter: "\\.\DISPLAY1" has "\\.\DISPLAY1\Monitor0".
    for (const auto& [adapter, monitor] : all.names) {
        EXPECT_EQ(adapter.rfind("\\\\.\\DISPLAY", 0), 0u) << adapter;
        EXPECT_EQ(monitor.rfind(adapter + "\\", 0), 0u) << adapter << " has " << monitor;
    }
    if (!listed) {
        EXPECT_TRUE(all.names.empty());
    }
    if (all.names.size() > 1) {
        listing first;
        first.stop_after = 1;
        EXPECT_TRUE(plat_display_list(each, &first));
        const std::vector<std::pair<std::string, std::string>> only_first{all.names[0]};
        EXPECT_EQ(first.names, only_first);
    }
#else
    // Linux has no display devices to describe.
    EXPECT_FALSE(listed);
    EXPECT_TRUE(all.names.empty());
#endif
}

TEST(Process, TheHandleCountSeesAHandleComeAndGo) {
    const uint32_t before = plat_open_handle_count();
    plat_event event{};
    ASSERT_TRUE(plat_event_create(&event, PLAT_EVENT_MANUAL_RESET, false));
    EXPECT_EQ(plat_open_handle_count(), before + 1);
    plat_event_close(&event);
    EXPECT_EQ(plat_open_handle_count(), before);
}

} // namespace
