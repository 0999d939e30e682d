// A second process for the service's tests. "intrude URL" connects to an embedded command channel and sends
// one embedded record's worth of bytes; "garbage URL" sends bytes that are no frame to a standalone command
// channel; both then wait for the service to close the connection. "calibrate URL" connects as a CLP client,
// starts a calibration and vanishes without a word. "use URL" connects as a CLP client that stays: it reads a
// property, runs a calibration once nobody else's is in the way, receives gaze samples and leaves politely. The
// exit code says how far it got.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clp_client/clp_client.h"
#include "platform/clock.h"
#include "transport/client.h"

namespace {

enum : int {
    EXIT_CLOSED = 0,
    EXIT_NO_CONNECTION = 2,
    EXIT_STILL_OPEN = 4,
    EXIT_REFUSED = 5,
    EXIT_NO_PROPERTY = 6,
    EXIT_CALIBRATION_BUSY = 7,
    EXIT_NO_SAMPLES = 8
};

constexpr uint32_t command_channel = 20001;
constexpr int patience_rounds = 100; // of 100 ms each

void* heap_malloc(void* /*context*/, uint64_t size) {
    return std::malloc(size);
}
void heap_free(void* /*context*/, void* block) {
    std::free(block);
}

int send_and_wait_for_close(const char* url, const void* bytes, int64_t size) {
    alignas(8) static unsigned char memory[transport_memory_given];
    transport_t* transport = nullptr;
    if (transport_connect(&transport, url, command_channel, 5000000, nullptr, nullptr, nullptr, nullptr, memory,
                          sizeof memory, nullptr) != TRANSPORT_ERROR_NO_ERROR) {
        if (transport != nullptr) (void)transport_disconnect(transport);
        return EXIT_NO_CONNECTION;
    }
    // A service that refuses the client may close the pipes before the bytes are written: that is a close too.
    if (transport_send(transport, bytes, size, 2000000) != TRANSPORT_ERROR_NO_ERROR) {
        (void)transport_disconnect(transport);
        return EXIT_CLOSED;
    }
    const auto ignore = [](const void*, std::size_t, void*) { return true; };
    transport_waitable* waitable = transport_get_waitable(transport);
    for (int round = 0; round < patience_rounds; ++round) {
        (void)transport_wait_any(&waitable, 1, 100000, nullptr);
        if (transport_process(transport, ignore, nullptr) != TRANSPORT_ERROR_NO_ERROR) {
            (void)transport_disconnect(transport);
            return EXIT_CLOSED;
        }
    }
    (void)transport_disconnect(transport);
    return EXIT_STILL_OPEN;
}

// A CLP client of this process on the heap and without a log; NULL when it cannot connect.
clp_client_t* connect_client(const char* url, uint32_t field_of_use, clp_client_stream_fn stream_fn) {
    alignas(8) static unsigned char memory[clp_client_memory_given];
    clp_client_config_t config{};
    std::snprintf(config.url, sizeof config.url, "%s", url);
    config.field_of_use = field_of_use;
    config.stream_fn = stream_fn;
    const custom_alloc alloc{nullptr, &heap_malloc, &heap_free};
    const log_sink log{[](uint32_t, void*, const char*, const char*, log_tags, const log_properties*) {}, 0, "peer",
                       nullptr};
    clp_client_t* client = nullptr;
    if (clp_client_create(&client, memory, sizeof memory, &config, &log, &alloc, nullptr, nullptr) !=
        CLP_ERROR_ENUM_NO_ERROR) {
        return nullptr;
    }
    return client;
}

int calibrate_and_vanish(const char* url) {
    clp_client_t* client = connect_client(url, 2, nullptr);
    if (client == nullptr) {
        return EXIT_NO_CONNECTION;
    }
    if (clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_START, nullptr, nullptr, nullptr) !=
        CLP_ERROR_ENUM_NO_ERROR) {
        return EXIT_REFUSED;
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_CLOSED); // no goodbye: the pipes break under the service
}

int gaze_samples = 0;

void count_gaze(uint32_t stream, const void* /*record*/, void* /*user*/) {
    gaze_samples += stream == CLP_STREAM_ENUM_GAZE_POINT ? 1 : 0;
}

void keep_nothing(const void* /*record*/, void* /*user*/) {}

int use_and_leave(const char* url) {
    clp_client_t* client = connect_client(url, 1, &count_gaze);
    if (client == nullptr) {
        return EXIT_NO_CONNECTION;
    }
    const auto leave = [client](int code) {
        (void)clp_client_destroy(client);
        return code;
    };
    if (clp_client_property_get(client, CLP_PROPERTY_ENUM_DISPLAY_AREA, &keep_nothing, nullptr) !=
        CLP_ERROR_ENUM_NO_ERROR) {
        return leave(EXIT_NO_PROPERTY);
    }
    // A calibration that a vanished client left running is stopped by the service, soon but not at once.
    clp_error_enum started = CLP_ERROR_ENUM_CALIBRATION_INPROGRESS;
    for (int round = 0; round < patience_rounds && started == CLP_ERROR_ENUM_CALIBRATION_INPROGRESS; ++round) {
        started = clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_START, nullptr, nullptr, nullptr);
        if (started == CLP_ERROR_ENUM_CALIBRATION_INPROGRESS) plat_sleep_ms(100);
    }
    if (started != CLP_ERROR_ENUM_NO_ERROR || clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_STOP, nullptr,
                                                                 nullptr, nullptr) != CLP_ERROR_ENUM_NO_ERROR) {
        return leave(EXIT_CALIBRATION_BUSY);
    }
    if (clp_client_stream_start(client, CLP_STREAM_ENUM_GAZE_POINT) != CLP_ERROR_ENUM_NO_ERROR) {
        return leave(EXIT_REFUSED);
    }
    for (int round = 0; round < patience_rounds * 10 && gaze_samples < 20; ++round) {
        if (clp_client_process_subscriptions(client) != CLP_ERROR_ENUM_NO_ERROR) break;
        plat_sleep_ms(10);
    }
    return leave(gaze_samples >= 20 ? EXIT_CLOSED : EXIT_NO_SAMPLES);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "intrude") == 0) {
        // What an embedded request looks like: a pointer, a release function and its context.
        const unsigned char record[24] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x00};
        return send_and_wait_for_close(argv[2], record, sizeof record);
    }
    if (argc == 3 && std::strcmp(argv[1], "garbage") == 0) {
        unsigned char bytes[64];
        for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(0xA5 ^ (i * 13));
        return send_and_wait_for_close(argv[2], bytes, sizeof bytes);
    }
    if (argc == 3 && std::strcmp(argv[1], "calibrate") == 0) return calibrate_and_vanish(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "use") == 0) return use_and_leave(argv[2]);
    std::fprintf(stderr, "usage: %s intrude URL | garbage URL | calibrate URL | use URL\n", argv[0]);
    return 64;
}
