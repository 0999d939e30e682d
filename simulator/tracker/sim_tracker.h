#pragma once
// A simulated legacy tracker for tests and the demo. It serves the tracker protocol from the tracker's side over
// TCP (port 4455 on a 127.x.y.z address, with the time-sync datagrams on UDP port 4457 of the same address) or
// over a tracker pipe ("ZORVA-" + name, or the name itself; each client's hello names the reply pipe we open).
// It keeps the state a tracker keeps, answers every request of the catalogue from it, announces changes with
// notifications, streams plausible data to subscribers and runs calibrations. Tests steer it from any thread:
// they read and change its state, inject faults, and read back every request it received.
//
// One thread of its own does all the I/O; every function here may be called from any other thread while it
// runs. They take the simulator's lock, which its thread holds while it serves, a write to a client that does
// not read included (at most 2 s, then that link is given up): a client must not wait for one of them on the
// only thread that reads its connection. Nothing here belongs to the shipped library, so it uses the standard
// containers freely.
//
//     sim_tracker_options options;
//     options.address = "127.0.4.2";             // or SIM_TRACKER_PIPE and a pipe name
//     options.protocol_version = 0x10006;
//     options.state.generation = "VR5";
//     sim_tracker* sim = nullptr;
//     if (!sim_tracker_start(options, &sim)) ...;
//     connect the client to sim_tracker_url(sim), then steer and look:
//     sim_tracker_set_faults(sim, faults);
//     sim_tracker_wait_requests(sim, ZTP_OPCODE_SUBSCRIBE, 1, 3000);
//     sim_tracker_stop(sim);

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "legacy_ztp/wire/opcodes.h"
#include "legacy_ztp/wire/structs.h"

struct sim_tracker;

enum sim_tracker_transport : uint32_t {
    SIM_TRACKER_TCP = 0,  // "vek-tcp://" + address
    SIM_TRACKER_PIPE = 1, // "zorva-ztp://" + address
};

// Status words a tracker answers with, named by the client's reading of them.
enum sim_tracker_status : uint32_t {
    SIM_STATUS_OK = 0,
    SIM_STATUS_INTERNAL = 0x20000402,
    SIM_STATUS_NOT_SUPPORTED = 0x20000500,
    SIM_STATUS_OPERATION_FAILED = 0x20000502,
    SIM_STATUS_BAD_STATE = 0x20000508,
    SIM_STATUS_INVALID_PARAMETER = 0x20000509,
    SIM_STATUS_TOO_MANY_SUBSCRIBERS = 0x20000516,
};

// The protocol generations by which requests are gated: a request newer than the version negotiated on its
// connection is answered SIM_STATUS_NOT_SUPPORTED, and so is every request but the hello before the hello.
inline constexpr uint32_t sim_protocol_newest = 0x10008;

// The realm the tracker announces in its realm state, and the key it expects the challenge to be signed with.
struct sim_tracker_realm {
    bool announced = false;
    uint32_t realm_id = 7;
    bool open = false; // as every new connection finds it; an answer opens it for its own connection only
    // The HMAC-MD5 key. An answer signed with another key, for another realm or without the challenge's words
    // is refused with SIM_STATUS_INVALID_PARAMETER.
    std::vector<uint8_t> key;
    // Until the realm is open, every request but hello, realm state and the two realm exchanges is answered
    // with this status; SIM_STATUS_OK serves them all.
    uint32_t closed_status = SIM_STATUS_OK;
    std::string challenge = "sim-challenge";        // any bytes; empty is a challenge too
    uint32_t challenge_words[2] = {0x5A17, 0xC0DE}; // sent with the challenge, expected back with the answer
};

// One value of a configuration key.
struct sim_tracker_config_value {
    ztp_configuration_kind kind = ZTP_CONFIGURATION_TEXT;
    uint32_t u32 = 0;
    int32_t s32 = 0;
    double f64 = 0;
    std::string text;
};

struct sim_tracker_mounting {
    uint32_t value_1 = 1;
    float value_2 = 0;
    float angle_degrees = 20;
    float offset_1[3] = {0, 0, 0};
    float offset_2[3] = {0, 10, 5};
};

// Calibration points as the requests named them.
struct sim_tracker_calibration_point {
    double x, y, z;
    uint32_t eye; // 1 left, 2 right, 3 both
    bool three_d;
};

// Everything the tracker knows and tells. Requests read and change it; a change that a real tracker announces
// is announced with its notification.
struct sim_tracker_state {
    // identity (device info strings in order)
    std::string model = "ZS-SIM tracker";
    std::string serial = "ZS000-SIM-0001";
    std::string generation = "ZS5";
    std::string firmware = "4.1.0-sim";
    std::string device_name = "Simulated tracker";

    // top-left, top-right, bottom-left corners, x y z each, millimetres
    std::array<float, 9> display_area = {-260, 330, 40, 260, 330, 40, -260, 30, 110};
    uint32_t display_area_writable = 1;
    std::array<float, 24> track_box = {-150, 150, 450, 150, 150, 450, -150, -150, 450, 150, -150, 450,
                                       -200, 200, 750, 200, 200, 750, -200, -200, 750, 200, -200, 750};
    sim_tracker_mounting mounting;
    std::array<float, 6> lens_configuration = {-32, 0, 0, 32, 0, 0};

    // the older frequency generation, hertz
    float output_frequency = 60;
    std::vector<float> output_frequencies = {30, 60, 90, 120};
    // the newer one: pairs {first value, frequency}
    ztp_u32_pair frequency = {1, 60};
    std::vector<ztp_u32_pair> frequencies = {{1, 30}, {1, 60}, {2, 90}, {2, 120}};

    std::string illumination_mode = "Default";
    std::vector<std::string> illumination_modes = {"Default", "Bright", "Dark"};
    uint32_t lowblink_mode = 0;
    std::string face_type = "Human";
    std::vector<std::string> face_types = {"Human", "Mannequin"};
    uint32_t enabled_eye = 3;

    bool power_save = false;
    bool remote_wake = false;
    bool paused = false;
    bool exclusive_mode = false;

    std::vector<ztp_extension_record> extensions = {{1, 1, "low blink", 0}, {2, 1, "eye tracking", 0}};
    std::set<uint32_t> enabled_extensions;
    std::map<std::string, sim_tracker_config_value> configuration_keys = {
        {"tracker.name", {ZTP_CONFIGURATION_TEXT, 0, 0, 0, "Simulated tracker"}},
        {"tracker.cameras", {ZTP_CONFIGURATION_U32, 2, 0, 0, ""}},
        {"tracker.offset", {ZTP_CONFIGURATION_S32, 0, -3, 0, ""}},
        {"tracker.gain", {ZTP_CONFIGURATION_DOUBLE, 0, 0, 1.25, ""}},
    };

    // device properties by key; key 5 is the gaze HID switch
    std::map<uint32_t, std::string> properties = {{0, "ZS desktop"},     {1, "true"},  {3, "sim-property-3"},
                                                  {4, "sim-property-4"}, {5, "false"}, {7, "false"}};
    // status texts; an empty one is left out of the status list
    std::string fault;
    std::string warning;
    // capability flags 0 to 5 (3 per-eye calibration, 4 face type)
    std::array<bool, 6> capabilities = {true, false, true, true, true, false};

    // offered streams, in the order the stream-type list gives them
    std::vector<tracker_stream_type> stream_types = {TRACKER_STREAM_GAZE,
                                                     TRACKER_STREAM_PRESENCE,
                                                     TRACKER_STREAM_IMAGE,
                                                     TRACKER_STREAM_CLEAN_IR,
                                                     TRACKER_STREAM_WEARABLE,
                                                     TRACKER_STREAM_CUSTOM,
                                                     TRACKER_STREAM_DIAGNOSTICS_IMAGE,
                                                     TRACKER_STREAM_DIGITAL_SYNCPORT,
                                                     TRACKER_STREAM_IMAGE_COLLECTION};
    bool eyeball_centre_columns = true; // gaze columns 23 and 24
    bool combined_gaze_columns = true;  // wearable columns 18 to 21
    // samples per second each subscribed stream gets unasked, by tracker_stream_type; 0 sends none
    std::array<uint32_t, 12> stream_rate_hz = {0, 60, 2, 2, 0, 10, 60, 0, 5, 2, 5, 2};
    // 0: every sample carries the tracker's clock; else each is this much later than the one built before it
    int64_t sample_step_us = 0;
    // whether both eyes of a gaze sample are found, by the sample's index modulo the list's size; empty: always
    std::vector<bool> eyes_found;
    // how many image items an image collection lists
    uint32_t collection_items = 2;

    // calibration
    bool calibration_active = false;
    uint32_t calibration_id = 0;
    std::vector<sim_tracker_calibration_point> calibration_points;
    std::vector<uint8_t> calibration_data; // the applied calibration, empty when none
    std::vector<uint8_t> diagnostics_data = {'d', 'i', 'a', 'g'};
};

// What goes wrong on purpose. All of it applies from the next frame on.
struct sim_tracker_faults {
    // Every write goes out in pieces cut at these offsets, each piece its own write. A write is one frame, or a
    // response together with the notifications its request caused.
    std::vector<uint32_t> split_at;
    // Nonzero: every frame is cut at 1 to 3 places drawn from a generator seeded with this.
    uint32_t split_seed = 0;
    // Read and record everything, send nothing: no responses, stream data, notifications or time replies.
    bool silent = false;
    // Requests of these opcodes are answered with this status word and no payload.
    std::map<uint32_t, uint32_t> error_status;
    // Requests of these opcodes are answered this many milliseconds late (other traffic goes on meanwhile).
    std::map<uint32_t, uint32_t> delay_ms;
    // Requests of these opcodes are answered with a payload that does not match the response schema.
    std::set<uint32_t> malformed_response;
    // A request of one of these opcodes closes the link instead of being answered.
    std::set<uint32_t> drop_on;
    // Nonzero: the frame that makes this many received since the requests were last cleared closes the link
    // instead of being answered, whatever it is.
    uint32_t drop_at_request = 0;
    // New connections are refused: TCP stops listening, the pipe stops being served.
    bool refuse_connections = false;
    // Nonzero: the hello is answered with exactly this version instead of the negotiated one.
    uint32_t hello_version = 0;
};

enum sim_timesync_mode : uint32_t {
    SIM_TIMESYNC_ANSWER = 0,
    SIM_TIMESYNC_SILENT = 1,
    SIM_TIMESYNC_FAILURE_REPLY = 2,  // kind 2
    SIM_TIMESYNC_SHORT_REPLY = 3,    // 17 bytes
    SIM_TIMESYNC_STALE_SEQUENCE = 4, // the request's sequence minus one
    SIM_TIMESYNC_SECOND_ONLY = 5,    // every other datagram goes unanswered, the first of each pair
};

struct sim_tracker_options {
    sim_tracker_transport transport = SIM_TRACKER_TCP;
    // TCP: the 127.x.y.z host to listen on. Pipes: the tracker's name.
    std::string address;
    // TCP: whether start fails when the datagram port cannot be had. Under Wine a datagram socket takes its port
    // on every address at once and answers from 127.0.0.1 whatever it was bound to, so there the time-sync
    // channel works for one simulator at a time, on 127.0.0.1; the others serve TCP without it.
    bool timesync_required = false;
    // Pipes: serve "ZORVA-" + name (false: the name itself).
    bool pipe_prefixed = true;
    // The newest protocol version spoken; the hello answers the newest offered one not above it.
    uint32_t protocol_version = sim_protocol_newest;
    // The tracker's clock is the PC's monotonic clock plus this.
    int64_t clock_offset_us = 3600LL * 1000000;
    // Each stream sample carries the tracker's clock at the moment it is written to each link, not when it was
    // worked out, and later than the one before it by at least 1 us: a receiver on this computer can then tell
    // how long a sample took from the tracker's write to its own read.
    bool stamp_at_send = false;
    sim_tracker_realm realm;
    sim_tracker_state state;
    sim_timesync_mode timesync = SIM_TIMESYNC_ANSWER;
};

// One request as it arrived, whole frame included.
struct sim_tracker_request {
    uint32_t opcode;
    uint32_t transaction_id;
    uint32_t connection; // numbered from 1 in the order the connections came
    std::vector<uint8_t> frame;
};

// Starts serving and returns at once; false (and *out null) when the address or pipe cannot be served.
[[nodiscard]] bool sim_tracker_start(const sim_tracker_options& options, sim_tracker** out);
// Closes every connection and stops the thread. Harmless for null.
void sim_tracker_stop(sim_tracker* sim);

// The URL the tracker client connects to.
[[nodiscard]] std::string sim_tracker_url(const sim_tracker* sim);
// Whether time-sync datagrams are answered: always over pipes, over TCP when the datagram port was had.
[[nodiscard]] bool sim_tracker_serves_timesync(const sim_tracker* sim);

// A copy of the state, and a change to it made under the simulator's lock. Changing the state does not
// notify; send the notification when the test wants it.
[[nodiscard]] sim_tracker_state sim_tracker_get_state(sim_tracker* sim);
void sim_tracker_update_state(sim_tracker* sim, const std::function<void(sim_tracker_state&)>& change);
[[nodiscard]] sim_tracker_realm sim_tracker_get_realm(sim_tracker* sim);
void sim_tracker_set_realm(sim_tracker* sim, const sim_tracker_realm& realm);
// Realm answers accepted so far. A realm is opened per connection; a new connection finds it closed again
// unless the options announce it open.
[[nodiscard]] uint32_t sim_tracker_realm_openings(sim_tracker* sim);
void sim_tracker_set_protocol_version(sim_tracker* sim, uint32_t version);

[[nodiscard]] sim_tracker_faults sim_tracker_get_faults(sim_tracker* sim);
void sim_tracker_set_faults(sim_tracker* sim, const sim_tracker_faults& faults);
void sim_tracker_set_timesync_mode(sim_tracker* sim, sim_timesync_mode mode);

// Sends the notification of this opcode to every main connection, its values taken from the state. False for
// an opcode that is no notification.
bool sim_tracker_notify(sim_tracker* sim, ztp_opcode opcode);
// Sends exactly `count` samples of the stream to its subscribers, back to back, besides the periodic ones.
// Returns at once: the samples leave from the simulator's thread, which waits for a client that reads slowly
// (up to 2 s a write before it gives the link up), so the client may read them on any thread meanwhile.
void sim_tracker_emit(sim_tracker* sim, tracker_stream_type stream, uint32_t count);
// Sends these bytes as they are to every main connection.
void sim_tracker_send_raw(sim_tracker* sim, const std::vector<uint8_t>& bytes);
// Closes every connection; the tracker keeps serving and the client may come back.
void sim_tracker_drop_links(sim_tracker* sim);
// As a tracker that rebooted: the links drop, the state, realm and faults return to the options, subscriptions
// and the calibration are gone.
void sim_tracker_restart(sim_tracker* sim);

// Everything received so far on the main channel, in order.
[[nodiscard]] std::vector<sim_tracker_request> sim_tracker_requests(sim_tracker* sim);
[[nodiscard]] uint32_t sim_tracker_request_count(sim_tracker* sim, uint32_t opcode);
// Waits until `count` requests of the opcode have arrived in all; false when the time ran out.
[[nodiscard]] bool sim_tracker_wait_requests(sim_tracker* sim, uint32_t opcode, uint32_t count, uint32_t timeout_ms);
void sim_tracker_clear_requests(sim_tracker* sim);
// Time-sync datagrams received.
[[nodiscard]] uint32_t sim_tracker_timesync_count(sim_tracker* sim);

// Main connections open now, and waiting for a number of them.
[[nodiscard]] uint32_t sim_tracker_connection_count(sim_tracker* sim);
[[nodiscard]] bool sim_tracker_wait_connections(sim_tracker* sim, uint32_t count, uint32_t timeout_ms);
// Whether some main connection subscribed to the stream.
[[nodiscard]] bool sim_tracker_subscribed(sim_tracker* sim, tracker_stream_type stream);
// Stream frames of a kind sent so far.
[[nodiscard]] uint64_t sim_tracker_frames_sent(sim_tracker* sim, tracker_stream_type stream);

// The tracker's clock now: the PC's monotonic clock plus the configured offset.
[[nodiscard]] int64_t sim_tracker_clock_us(const sim_tracker* sim);
// The PC's monotonic clock in microseconds, as the simulator reads it.
[[nodiscard]] int64_t sim_tracker_pc_clock_us();
