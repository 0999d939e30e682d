/*
 * Brings up a module against a simulated tracker and, if wanted, a simulated services endpoint,
 * and takes it all down again. The constructor only fills in options, so a test can change them
 * before start(), which starts the simulators first and then creates the API object, the memory
 * block and the module. stop_module() undoes the module half and leaves the simulators up for
 * another start_module(), while stop(), which the destructor also calls, ends both. Within the
 * fixture only pump_until() calls platmod_process.
 */
#include "platmod_fixture.h"

#include <atomic>
#include <thread>

#include "platform/process.h"

// Process id and counter together keep names apart between test processes running side by side and
// within one: in process 412 two calls with "t" give "t-412-0" and "t-412-1". The counter is
// atomic, so threads cannot draw the same number.
std::string unique_name(const char* prefix) {
    static std::atomic<uint32_t> counter{0};
    return std::string(prefix) + "-" + std::to_string(plat_process_id()) + "-" + std::to_string(counter++);
}

std::string unique_tracker_address(sim_tracker_transport transport) {
    if (transport == SIM_TRACKER_PIPE) return unique_name("platmod-tracker");
    // Wine answers a datagram from the loopback interface's own address whatever the socket was bound to, so
    // the clock exchanges of every connect reach a simulator there only on 127.0.0.1.
    if (plat_running_under_wine()) return "127.0.0.1";
    return {}; // drawn when the simulator starts
}

platmod_fixture::platmod_fixture(sim_tracker_transport transport) {
    tracker_options.transport = transport;
    tracker_options.address = unique_tracker_address(transport);
    tracker_options.state.stream_rate_hz = {}; // samples only when a test emits them
    services_url = "zorva-onsp://" + unique_name("platmod-services");
    services_config.url = services_url;
}

platmod_fixture::~platmod_fixture() {
    stop();
}

uint32_t platmod_fixture::start() {
    // ~0U stands for a failure of the set-up, so a test that expects 0 also fails when the module
    // was never reached.
    return start_simulators() ? start_module() : ~0U;
}

bool platmod_fixture::start_simulators() {
    if (!start_sim_tracker(tracker_options, &tracker)) {
        ADD_FAILURE() << "the simulated tracker did not start";
        return false;
    }
    if (with_services) {
        services = sim_services_start(services_config);
        if (!services) ADD_FAILURE() << "the simulated services endpoint did not start";
    }
    return true;
}

uint32_t platmod_fixture::start_module(const std::function<void()>& before_start) {
    const custom_alloc triple = allocator.triple();
    const custom_log sink = log.callback();
    if (api_create(&api, &triple, &sink) != ZORVA_ERROR_NO_ERROR) {
        ADD_FAILURE() << "no API object";
        return ~0U;
    }
    memory = api_alloc(api, platmod_device_block_bytes);
    const std::string url = sim_tracker_url(tracker);
    const platmod_create_params_t params{api, triple, url.c_str(), "device-0", memory, platmod_device_block_bytes};
    if (platmod_create(&module, &params) != 0) {
        ADD_FAILURE() << "platmod_create failed";
        return ~0U;
    }
    // The module gets a pointer into the fixture's own string, so services_url must stay unchanged
    // while the module exists.
    module->services_url = services_url.c_str();
    const platmod_device_change_t change{
        [](platmod_t*, uint64_t handle, const platmod_device_description_t* description, void* user) {
            EXPECT_EQ(handle, 0U);
            static_cast<platmod_fixture*>(user)->descriptions.push_back(*description);
        },
        this};
    const platmod_host_callbacks_t host{[](uint32_t, const char*, void*) {}, nullptr, nullptr};
    if (before_start) before_start();
    start_result = platmod_start(module, &change, &host);
    // Set whatever platmod_start returned, so stop_module() also stops and destroys a module whose
    // start failed.
    started = true;
    return start_result;
}

void platmod_fixture::stop_module() {
    if (started) {
        (void)platmod_stop(module);
        (void)platmod_destroy(module);
        started = false;
    }
    // The block goes back through the API object it came from, so it must be freed before that
    // object is destroyed.
    if (memory != nullptr) api_free(api, memory);
    memory = nullptr;
    if (api != nullptr) api_destroy(api);
    api = nullptr;
    module = nullptr;
}

void platmod_fixture::stop() {
    // The module goes first, while the simulators it talks to are still there.
    stop_module();
    services.reset();
    sim_tracker_stop(tracker);
    tracker = nullptr;
}

bool platmod_fixture::pump_until(const std::function<bool()>& done, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        // Checked after `done`, so a condition that already holds succeeds even with a timeout of
        // 0.
        if (std::chrono::steady_clock::now() > deadline) return false;
        (void)platmod_process(module, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
