/*
 * Sets up and takes down what each client test runs in: an API object over a counting allocator, a
 * URL of its own, a simulated endpoint where the test starts one, and a client. A test that wants
 * a connection calls start_endpoint before create_client, because the client connects to that URL
 * while it is being created. The delivery callbacks append copies under one lock, so a test can
 * poll on one thread and count on another. TearDown goes in the opposite order and checks the
 * allocator's block counts on the way.
 */
#include "legacy_service_fixture.h"

#include <atomic>
#include <cctype>

#include "platform/process.h"

std::string legacy_service_test_url() {
    // The process id keeps test programs that run at the same time apart, the counter keeps tests
    // of one program apart: its first URL ends in -0, the next in -1.
    static std::atomic<int> counter{0};
    return "zorva-onsp://zorva-services-test-" + std::to_string(plat_process_id()) + "-" + std::to_string(counter++);
}

bool legacy_service_first_monitor(plat_display* adapter, plat_display* monitor) {
    struct first {
        plat_display* adapter;
        plat_display* monitor;
        bool seen;
        static bool take(const plat_display* a, const plat_display* m, void* user) {
            auto* self = static_cast<first*>(user);
            *self->adapter = *a;
            *self->monitor = *m;
            self->seen = true;
            return false;
        }
    } found{adapter, monitor, false};
    // An empty listing never calls take and leaves both outputs as the caller had them, which is
    // why seen is asked for besides the listing's own result.
    const bool listed = plat_display_list(&first::take, &found) && found.seen;
    // Wine lists displays of its own, so there the search must succeed rather than pass by failing.
    EXPECT_TRUE(listed || !plat_running_under_wine()) << "Wine lists no display";
    return listed;
}

std::string legacy_service_endpoint_form(const char* system_id) {
    std::string id = system_id;
    // A char may be negative, and tolower is undefined for negative values other than EOF, hence
    // the cast to unsigned char first.
    for (char& c : id) c = c == '#' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

void legacy_service_deliveries::on_head_pose(void* user, const onsp_head_pose* pose) {
    auto* self = static_cast<legacy_service_deliveries*>(user);
    std::lock_guard<std::mutex> guard(self->lock);
    self->head_poses.push_back(*pose);
    // Both callbacks append to users, so its indexes match those of head_poses only while no
    // device change has been delivered.
    self->users.push_back(user);
}

void legacy_service_deliveries::on_device_change(void* user, const legacy_service_device_change* change) {
    auto* self = static_cast<legacy_service_deliveries*>(user);
    std::lock_guard<std::mutex> guard(self->lock);
    self->changes.push_back(*change);
    self->users.push_back(user);
}

size_t legacy_service_deliveries::head_pose_count() {
    std::lock_guard<std::mutex> guard(lock);
    return head_poses.size();
}

void legacy_service_test::SetUp() {
    const custom_alloc triple = allocator_.triple();
    const custom_log log = log_.callback();
    ASSERT_EQ(api_create(&api_, &triple, &log), ZORVA_ERROR_NO_ERROR);
    url_ = legacy_service_test_url();
}

void legacy_service_test::TearDown() {
    // False where a test never created the client or has destroyed it itself.
    if (client_created_) legacy_service_destroy(client_.get());
    endpoint_.reset();
    EXPECT_EQ(allocator_.live_blocks(), 1) << "only the API object is left";
    api_destroy(api_);
    EXPECT_EQ(allocator_.live_blocks(), 0);
}

void legacy_service_test::start_endpoint(sim_services_config config) {
    // Replaces whatever URL the caller's config held, so that endpoint and client meet on the same
    // one.
    config.url = url_;
    endpoint_ = sim_services_start(config);
    ASSERT_NE(endpoint_, nullptr);
}

legacy_service_result legacy_service_test::create_client() {
    const legacy_service_params params{api_, "zorva-ztp://test-tracker", url_.c_str(),
                                       &legacy_service_deliveries::on_head_pose,
                                       &legacy_service_deliveries::on_device_change};
    const legacy_service_result result = legacy_service_create(client_.get(), &params);
    client_created_ = true; // destroy is safe after a failed create too
    return result;
}

std::vector<onsp_message_kind> legacy_service_test::request_kinds() {
    std::vector<onsp_message_kind> kinds;
    for (const auto& r : sim_services_requests(endpoint_.get())) kinds.push_back(r.kind);
    return kinds;
}
