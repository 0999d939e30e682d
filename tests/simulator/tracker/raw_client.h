#pragma once
// The client's side of the tracker protocol, as raw as the tests need it: a transport connection, requests laid
// out by the codec's builder, and every received byte read back by the codec's message reader.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "legacy_ztp/wire/message_reader.h"
#include "legacy_ztp/wire/requests.h"
#include "platform/process.h"
#include "simulator/tracker/sim_tracker.h"
#include "support/sim_tracker_start.h"
#include "transport/client.h"

using bytes = std::vector<uint8_t>;

class raw_client {
public:
    raw_client();
    ~raw_client();
    raw_client(const raw_client&) = delete;
    raw_client& operator=(const raw_client&) = delete;

    [[nodiscard]] transport_error connect(const std::string& url, uint32_t channel = TRANSPORT_CHANNEL_TRACKER_MAIN);
    void disconnect();

    [[nodiscard]] bool send_bytes(const bytes& data);
    // Sends the request with the next transaction id and returns that id, 0 when it could not be sent.
    uint32_t send(const ztp_request& request, std::initializer_list<ztp_arg> args = {});
    // The next message of any kind, within the time; ZTP_PARSE_INCOMPLETE when none came (see closed()).
    // The message's values stay valid until the next call.
    ztp_parse_result next(ztp_message* message, uint32_t timeout_ms);
    // Reads until the response of `transaction_id`; other messages are counted and dropped.
    ztp_parse_result await(uint32_t transaction_id, ztp_message* message, uint32_t timeout_ms = 3000);
    // send and await.
    ztp_parse_result call(const ztp_request& request, std::initializer_list<ztp_arg> args, ztp_message* message,
                          uint32_t timeout_ms = 3000);
    // The hello, answered with the negotiated version.
    ztp_parse_result hello(uint32_t* version);

    // Raw datagrams of a time-sync connection.
    [[nodiscard]] bool next_chunk(bytes* chunk, uint32_t timeout_ms);

    [[nodiscard]] bool closed() const { return closed_; }
    // Sizes of the chunks received so far, as the transport delivered them.
    [[nodiscard]] const std::vector<std::size_t>& chunk_sizes() const { return chunk_sizes_; }
    uint32_t streams_seen = 0;
    uint32_t notifications_seen = 0;

private:
    bool pump(uint32_t timeout_ms);

    alignas(8) unsigned char memory_[transport_memory_given];
    transport_t* transport_ = nullptr;
    std::unique_ptr<ztp_message_reader> reader_;
    std::deque<bytes> chunks_;
    bytes current_;
    std::vector<std::size_t> chunk_sizes_;
    uint32_t transaction_id_ = 0;
    bool closed_ = false;
};

// A fresh address or pipe name for each simulator, so that tests and test programs never meet.
std::string unique_sim_address(sim_tracker_transport transport);

// Starts a simulator on a fresh address with these options; fails the test when it cannot.
struct sim_fixture {
    sim_tracker* sim = nullptr;
    sim_tracker_options options;

    explicit sim_fixture(sim_tracker_transport transport);
    ~sim_fixture();
    [[nodiscard]] bool start();
    [[nodiscard]] std::string url() const { return sim_tracker_url(sim); }
};

const char* transport_name(sim_tracker_transport transport);

// Runs a suite over both carriers.
inline std::string transport_test_name(const testing::TestParamInfo<sim_tracker_transport>& param) {
    return transport_name(param.param);
}
#define SIM_TRANSPORTS testing::Values(SIM_TRACKER_TCP, SIM_TRACKER_PIPE), transport_test_name
