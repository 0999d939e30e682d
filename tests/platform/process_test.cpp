#include "platform/process.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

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
    int monitors = 0;
    const auto each = [](const plat_display* adapter, const plat_display* monitor, void* user) {
        for (const plat_display* d : {adapter, monitor}) {
            EXPECT_LT(strnlen(d->device_name, sizeof d->device_name), sizeof d->device_name);
            EXPECT_LT(strnlen(d->device_id, sizeof d->device_id), sizeof d->device_id);
        }
        ++*static_cast<int*>(user);
        return false; // the first is enough
    };
    const bool listed = plat_display_list(each, &monitors);
    EXPECT_LE(monitors, 1);
    if (!listed) {
        EXPECT_EQ(monitors, 0);
    }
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
