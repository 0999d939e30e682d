#include "legacy_service_fixture.h"

namespace {

// Everything the client allocates, it allocates through its owner; each request of a clean run, failed alone,
// fails the create with the resources code and leaves nothing behind.
TEST_F(legacy_service_test, every_failed_allocation_of_a_create_gives_the_resources_code) {
    start_endpoint();
    const uint64_t before = allocator_.requests();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    ASSERT_EQ(legacy_service_headpose_start(client_.get()), LEGACY_SERVICE_OK);
    legacy_service_destroy(client_.get());
    const uint64_t used = allocator_.requests() - before;
    ASSERT_GT(used, 0u);
    EXPECT_EQ(allocator_.live_blocks(), 1);

    for (uint64_t n = 1; n <= used; ++n) {
        allocator_.fail_at(allocator_.requests() + n);
        EXPECT_EQ(create_client(), LEGACY_SERVICE_RESOURCES) << n;
        allocator_.fail_never();
        EXPECT_EQ(client_->sif, nullptr) << n;
        EXPECT_EQ(allocator_.live_blocks(), 1) << n;
    }
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
}

TEST_F(legacy_service_test, a_reply_too_large_for_the_buffer_it_cannot_grow_gives_the_resources_code) {
    sim_services_config config;
    config.monitor_id = std::string(6000, 'm'); // the reply outgrows the receive buffer's first 4096 bytes
    start_endpoint(config);
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    legacy_service_display_info info{};
    allocator_.fail_from(allocator_.requests() + 1);
    EXPECT_EQ(legacy_service_get_display_info(client_.get(), &info), LEGACY_SERVICE_RESOURCES);
    allocator_.fail_never();
    // The cut stream is given up with the connection; a new one serves again.
    ASSERT_EQ(legacy_service_reconnect(client_.get()), LEGACY_SERVICE_OK);
    EXPECT_EQ(legacy_service_get_display_info(client_.get(), &info), LEGACY_SERVICE_FAILURE) << "no such monitor";
}

} // namespace
