#pragma once
// A simulated local services endpoint for tests: the real pipe server in service-protocol mode, serving the
// request channel (10001) and the notification channel (10002) on its own thread, so that a test's client may
// block in a request while the endpoint answers. It offers head pose (pushed at a set rate while a client has
// started it), display information and device-list changes (pushed when asked), records every request it gets,
// and can be told to answer late, wrongly, not at all, in pieces, or to drop its clients.
//
// Every function may be called from any thread but the endpoint's own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service_protocol/onsp_message.h"

// How the endpoint answers one kind of request.
enum sim_services_fault : uint32_t {
    SIM_SERVICES_ANSWER = 0,        // the reply of the request's kind with its id and the plan's status
    SIM_SERVICES_SILENT = 1,        // no reply at all
    SIM_SERVICES_OTHER_ID = 2,      // the right reply under the request's id plus id_offset
    SIM_SERVICES_OTHER_MEMBER = 3,  // a reply of union member `member` (its status the plan's) in its place
    SIM_SERVICES_NOT_SUPPORTED = 4, // the status message that says "not supported"
    SIM_SERVICES_GARBAGE = 5,       // bytes that are no frame
    SIM_SERVICES_DROP = 6,          // the client's channels are closed instead
};

struct sim_services_plan {
    uint32_t fault = SIM_SERVICES_ANSWER;
    uint32_t status = 0;
    uint32_t delay_ms = 0;       // before the reply goes out; later replies to the same client queue behind it
    uint32_t split_at = 0;       // bytes of the reply's first piece; 0 sends it whole
    uint32_t split_delay_ms = 0; // between the two pieces
    int32_t id_offset = 0;
    uint32_t member = 0;
    // Bytes of a further frame (the not-supported message under id 0) that go out with the reply in one write;
    // its rest follows split_delay_ms later.
    uint32_t trailing_bytes = 0;
};

struct sim_services_config {
    std::string url = "zorva-onsp://zirevidudovede";
    // The initialize reply's u8 fields by field id; 1 head pose, 2 display information, 3 stream status, 13
    // statistics. All four are offered unless a test says otherwise.
    uint8_t initialize_flags[16] = {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    std::string monitor_id = "\\\\?\\display\\sim0001\\";
    uint32_t display_value_2 = 0;
    uint32_t display_value_3 = 0;
    uint32_t head_pose_interval_ms = 0; // 0: head poses only when pushed
};

// One request as the endpoint decoded it.
struct sim_services_request {
    onsp_message_kind kind;
    uint32_t request_id;
    uint32_t client;                    // the endpoint's slot of the request channel it came on
    std::string client_name;            // initialize
    uint32_t client_id;                 // initialize
    std::vector<uint32_t> began, ended; // stream status
    std::string key, value;             // statistics
};

struct sim_services_notification {
    uint32_t member =
        8; // union member: 8 head pose, 37 device-list change, or any other to say what no endpoint should
    onsp_head_pose head_pose{};
    onsp_device_change device_change{};
    uint32_t split_at = 0; // bytes of the first piece; 0 sends it whole
    uint32_t split_delay_ms = 0;
};

struct sim_services;

// Starts serving; NULL when the pipe server cannot be made (the name is taken, or too long).
[[nodiscard]] std::unique_ptr<sim_services, void (*)(sim_services*)> sim_services_start(
    const sim_services_config& config);
// Stops the thread and closes every pipe; the endpoint is gone for its clients.
void sim_services_stop(sim_services* sim);

// Answers every later request of `request_kind` (ONSP_MESSAGE_INITIALIZE, ..._HEAD_POSE_START, ...) by `plan`; a
// `times` above 0 lets the plan serve that many requests, after which the kind is answered plainly again.
void sim_services_set_plan(sim_services* sim, onsp_message_kind request_kind, const sim_services_plan& plan,
                           uint32_t times = 0);
void sim_services_set_config(sim_services* sim, const sim_services_config& config);

// Sends to every client's notification channel, and returns once the bytes went out (or the split's first piece).
void sim_services_push(sim_services* sim, const sim_services_notification& notification);
// Closes both channels of every client; the endpoint keeps serving new ones.
void sim_services_drop_clients(sim_services* sim);

// The n-th request from now drops its client as SIM_SERVICES_DROP does, whatever its kind; 0 cuts none.
void sim_services_cut_at(sim_services* sim, uint32_t n);
[[nodiscard]] std::vector<sim_services_request> sim_services_requests(sim_services* sim);
// Clients whose notification channel is open now.
[[nodiscard]] uint32_t sim_services_notification_clients(sim_services* sim);
// Head poses sent since the start.
[[nodiscard]] uint32_t sim_services_head_poses_sent(sim_services* sim);
