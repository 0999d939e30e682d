#include "transport/server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipe_peer.h"
#include "transport/client.h"

namespace {

constexpr int32_t slots = 2;

struct seen_event {
    uint32_t type;
    uint32_t client;
    uint32_t process_id;
    uint32_t channel_or_field;
    bytes data;
};

struct server_fixture : ::testing::Test {
    void TearDown() override {
        for (auto& c : clients) {
            if (c != nullptr) {
                EXPECT_EQ(transport_disconnect(c), TRANSPORT_ERROR_NO_ERROR);
            }
        }
        if (server != nullptr) {
            EXPECT_EQ(transport_server_destroy(server), TRANSPORT_ERROR_NO_ERROR);
        }
    }
    void create(const std::string& scheme, int32_t max_clients = slots) {
        base = unique_pipe_name("server");
        url = scheme + base;
        ASSERT_EQ(transport_server_create(&server, url.c_str(), 0, max_clients, memory,
                                          transport_server_memory_bytes(max_clients), nullptr),
                  TRANSPORT_ERROR_NO_ERROR);
    }
    static bool on_event(const transport_server_event* event, transport_handshake_reply* reply, void* user) {
        auto* self = static_cast<server_fixture*>(user);
        seen_event seen{event->type, 0, 0, 0, {}};
        switch (event->type) {
        case TRANSPORT_SERVER_DATA: {
            seen.client = event->data.client;
            const auto* b = static_cast<const uint8_t*>(event->data.data);
            seen.data.assign(b, b + event->data.size);
            break;
        }
        case TRANSPORT_SERVER_CONNECTED:
            seen.client = event->connected.client;
            seen.process_id = event->connected.process_id;
            seen.channel_or_field = event->connected.channel;
            break;
        case TRANSPORT_SERVER_DISCONNECTED: seen.client = event->disconnected.client; break;
        case TRANSPORT_SERVER_HANDSHAKE_REQUEST:
            seen.client = event->request.client;
            seen.channel_or_field = event->request.field;
            EXPECT_NE(reply, nullptr);
            if (static_cast<int>(event->request.field) == self->refuse_field) return false;
            if (!self->fill) return true;
            if (event->request.field == TRANSPORT_HANDSHAKE_FIELD_NUMBER) reply->number = 100 + event->request.client;
            if (event->request.field == TRANSPORT_HANDSHAKE_FIELD_FIRST_TEXT) reply->text = self->first.c_str();
            if (event->request.field == TRANSPORT_HANDSHAKE_FIELD_SECOND_TEXT) reply->text = self->second.c_str();
            break;
        default: ADD_FAILURE() << "unknown event " << event->type;
        }
        if (event->type != TRANSPORT_SERVER_HANDSHAKE_REQUEST) {
            EXPECT_EQ(reply, nullptr);
        }
        self->events.push_back(seen);
        return true;
    }
    void process() { ASSERT_EQ(transport_server_process(server, &on_event, this), TRANSPORT_ERROR_NO_ERROR); }
    static void idle(void* self) { static_cast<server_fixture*>(self)->process(); }
    // Processes whenever the server is ready, for about `ms`.
    void settle(int ms = 200) {
        for (int waited = 0; waited < ms; waited += 10) {
            (void)transport_server_wait(server, 10000);
            process();
        }
    }
    std::size_t count(uint32_t type) const {
        std::size_t n = 0;
        for (const auto& e : events) n += e.type == type ? 1 : 0;
        return n;
    }
    // A real client on its own memory, with the server processed while it connects.
    transport_error connect_client(int index, uint32_t channel, uint64_t timeout_us = 2000000) {
        return transport_connect(&clients[index], url.c_str(), channel, timeout_us, nullptr, nullptr, &idle, this,
                                 client_memory[index], sizeof client_memory[index], nullptr);
    }

    alignas(8) unsigned char memory[transport_server_memory_bytes(slots + 1)];
    alignas(8) unsigned char client_memory[4][transport_memory_given];
    transport_t* clients[4] = {};
    transport_server_t* server = nullptr;
    std::string base;
    std::string url;
    std::vector<seen_event> events;
    int refuse_field = -1;
    bool fill = true;
    std::string first = "first";
    std::string second = "second";
};

// A client made of bare pipes, to say what no real client would.
struct raw_client {
    peer_writer to_server;
    peer_reader replies;
    std::string reply_name;
    bool start(const std::string& server_pipe, const std::string& reply = unique_pipe_name("reply")) {
        reply_name = reply;
        return replies.serve(reply_name) && to_server.open(server_pipe);
    }
    bytes versioned_hello(uint32_t version, uint32_t channel = TRANSPORT_CHANNEL_CLP_COMMAND) const {
        return cat({u32_bytes(version), u32_bytes(channel), text_bytes(reply_name)});
    }
    bytes short_hello(uint32_t channel) const { return cat({u32_bytes(channel), text_bytes(reply_name)}); }
};

TEST_F(server_fixture, CreationChecksItsArgumentsAndTheMemoryRule) {
    const std::string name = unique_pipe_name("create");
    struct row {
        const char* what;
        std::string url;
        int32_t max_clients;
        uint64_t memory_size;
        transport_error expected;
    };
    const row rows[] = {
        {"what callers give", "clp-embedded://" + name, 2, 8944, TRANSPORT_ERROR_NO_ERROR},
        {"the rule exactly", "clp-embedded://" + name, 2, 456 + 2 * 4236, TRANSPORT_ERROR_NO_ERROR},
        {"a byte below the rule", "clp-embedded://" + name, 2, 456 + 2 * 4236 - 1, TRANSPORT_ERROR_BUFFER_TOO_SMALL},
        {"no clients", "clp-embedded://" + name, 0, sizeof memory, TRANSPORT_ERROR_INVALID_PARAMETER},
        {"a tracker's scheme", "zorva-ztp://" + name, 1, sizeof memory, TRANSPORT_ERROR_INVALID_PARAMETER},
        {"a socket's scheme", "vek-tcp://127.0.0.1", 1, sizeof memory, TRANSPORT_ERROR_INVALID_PARAMETER},
        {"no scheme", name, 1, sizeof memory, TRANSPORT_ERROR_INVALID_PARAMETER},
        {"prefixed name too long", "zorva-clp://" + std::string(247, 'p'), 1, sizeof memory, TRANSPORT_ERROR_INTERNAL},
        {"path too long", "clp-internal://" + std::string(247, 'p'), 1, sizeof memory,
         TRANSPORT_ERROR_INVALID_PARAMETER},
        {"name beyond any path", "clp-internal://" + std::string(300, 'p'), 1, sizeof memory,
         TRANSPORT_ERROR_INVALID_PARAMETER},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        transport_server_t* out = nullptr;
        EXPECT_EQ(transport_server_create(&out, r.url.c_str(), 0, r.max_clients, memory, r.memory_size, nullptr),
                  r.expected);
        if (out != nullptr) {
            EXPECT_EQ(transport_server_destroy(out), TRANSPORT_ERROR_NO_ERROR);
        }
    }
    transport_server_t* out = nullptr;
    EXPECT_EQ(transport_server_create(nullptr, "clp-embedded://x", 0, 1, memory, sizeof memory, nullptr),
              TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_server_create(&out, nullptr, 0, 1, memory, sizeof memory, nullptr),
              TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_server_create(&out, "clp-embedded://x", 0, 1, nullptr, sizeof memory, nullptr),
              TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_server_destroy(nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_server_get_waitable(nullptr), nullptr);
    EXPECT_EQ(transport_server_process(nullptr, &on_event, this), TRANSPORT_ERROR_INVALID_PARAMETER);
}

TEST_F(server_fixture, ACorlaneClientIsHandshakenReportedAndServedBothWays) {
    create("zorva-clp://");
    std::vector<std::string> texts;
    const auto keep = [](const transport_handshake_entry* entries, int count, void* user) {
        auto* out = static_cast<std::vector<std::string>*>(user);
        out->push_back(std::to_string(entries[0].value));
        for (int i = 1; i < count; ++i) out->emplace_back(reinterpret_cast<const char*>(entries[i].value));
    };
    ASSERT_EQ(transport_connect(&clients[0], ("zorva-clp://" + base).c_str(), TRANSPORT_CHANNEL_CLP_SUBSCRIPTION,
                                2000000, keep, &texts, &idle, this, client_memory[0], sizeof client_memory[0], nullptr),
              TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(texts, (std::vector<std::string>{"100", "first", "second"}));
    ASSERT_EQ(events.size(), 4u);
    for (uint32_t field = 0; field < 3; ++field) {
        EXPECT_EQ(events[field].type, TRANSPORT_SERVER_HANDSHAKE_REQUEST);
        EXPECT_EQ(events[field].channel_or_field, field);
    }
    EXPECT_EQ(events[3].type, TRANSPORT_SERVER_CONNECTED);
    EXPECT_EQ(events[3].client, 0u);
    EXPECT_EQ(events[3].process_id, plat_process_id());
    EXPECT_EQ(events[3].channel_or_field, TRANSPORT_CHANNEL_CLP_SUBSCRIPTION);
    uint32_t peer = 0;
    ASSERT_EQ(transport_server_client_process_id(server, 0, &peer), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(peer, plat_process_id());

    ASSERT_EQ(transport_send(clients[0], "hello", 5, 100000), TRANSPORT_ERROR_NO_ERROR);
    settle(100);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[4].type, TRANSPORT_SERVER_DATA);
    EXPECT_EQ(events[4].data, (bytes{'h', 'e', 'l', 'l', 'o'}));

    bytes answer(6000, 'A');
    ASSERT_EQ(transport_server_send(server, answer.data(), static_cast<int64_t>(answer.size()), 0, 100000),
              TRANSPORT_ERROR_NO_ERROR);
    // A batch keeps each of its messages whole and in order, behind what was sent before.
    const plat_pipe_message batch[] = {{answer.data(), 24}, {answer.data(), 4096}, {answer.data(), 1}};
    uint32_t sent = 0;
    ASSERT_EQ(transport_server_send_many(server, batch, 3, 0, 100000, &sent), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(sent, 3u);
    std::vector<std::size_t> sizes;
    const auto sizes_of = [](const void*, std::size_t size, void* user) {
        static_cast<std::vector<std::size_t>*>(user)->push_back(size);
        return true;
    };
    transport_waitable* waitable = transport_get_waitable(clients[0]);
    for (int i = 0; i < 10 && sizes.size() < 5; ++i) {
        (void)transport_wait_any(&waitable, 1, 100000, nullptr);
        ASSERT_EQ(transport_process(clients[0], sizes_of, &sizes), TRANSPORT_ERROR_NO_ERROR);
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 1904, 24, 4096, 1}));
}

TEST_F(server_fixture, CorlaneClientsThatBreakTheHandshakeAreDroppedUnheard) {
    struct row {
        const char* what;
        int refuse_field;
        std::string first;
        std::string second;
        uint32_t version;
        bool truncate_hello; // the hello ends after the channel
        bool lie_about_process;
        bool parent_segment;
        bool expect_ack;
    };
    const row rows[] = {
        {"version 0", -1, "f", "s", 0, false, false, false, false},
        {"a hello without a name", -1, "f", "s", 1, true, false, false, false},
        {"a reply name with a parent segment", -1, "f", "s", 1, false, false, true, false},
        {"a process id that is not its own", -1, "f", "s", 1, false, true, false, true},
        {"the owner refuses the first text", 1, "f", "s", 1, false, false, false, true},
        {"information of 266 bytes", -1, std::string(200, 'f'), std::string(60, 's'), 1, false, false, false, true},
    };
    create("clp-internal://", 1);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        refuse_field = r.refuse_field;
        first = r.first;
        second = r.second;
        events.clear();
        raw_client client;
        const std::string reply = (r.parent_segment ? "x\\..\\" : "") + unique_pipe_name("reply");
        ASSERT_TRUE(client.start(base, reply));
        bytes hello = client.versioned_hello(r.version);
        if (r.truncate_hello) hello.resize(8);
        ASSERT_TRUE(client.to_server.send(hello));
        settle(100);
        const auto answers = client.replies.take_within(200);
        if (!r.expect_ack) {
            EXPECT_TRUE(answers.empty());
        } else {
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0], u32_bytes(1));
            const uint32_t claim = plat_process_id() + (r.lie_about_process ? 1 : 0);
            ASSERT_TRUE(client.to_server.send(u32_bytes(claim)));
            settle(100);
            EXPECT_TRUE(client.replies.take_within(100).empty());
        }
        EXPECT_EQ(count(TRANSPORT_SERVER_CONNECTED), 0u);
        EXPECT_EQ(count(TRANSPORT_SERVER_DISCONNECTED), 0u);
    }
    // Every drop gave the only slot back.
    refuse_field = -1;
    first = "f";
    ASSERT_EQ(connect_client(0, TRANSPORT_CHANNEL_CLP_COMMAND), TRANSPORT_ERROR_NO_ERROR);
}

TEST_F(server_fixture, AnOwnerThatOnlySaysYesSendsSixBytesOfInformation) {
    create("clp-embedded://", 1);
    fill = false;
    raw_client client;
    ASSERT_TRUE(client.start(base));
    ASSERT_TRUE(client.to_server.send(client.versioned_hello(7)));
    settle(100);
    ASSERT_EQ(client.replies.take_within(500), std::vector<bytes>{u32_bytes(1)});
    ASSERT_TRUE(client.to_server.send(u32_bytes(plat_process_id())));
    settle(100);
    EXPECT_EQ(client.replies.take_within(500), std::vector<bytes>{bytes(6, 0)});
    ASSERT_EQ(count(TRANSPORT_SERVER_CONNECTED), 1u);
}

TEST_F(server_fixture, AServiceProtocolClientGetsItsIndexOnItsOwnChannelsOnly) {
    create("zorva-onsp://");
    raw_client wrong;
    ASSERT_TRUE(wrong.start(base));
    ASSERT_TRUE(wrong.to_server.send(wrong.short_hello(TRANSPORT_CHANNEL_CLP_COMMAND)));
    settle(100);
    EXPECT_TRUE(wrong.replies.take_within(100).empty());
    EXPECT_TRUE(events.empty());

    raw_client right;
    ASSERT_TRUE(right.start(base));
    ASSERT_TRUE(right.to_server.send(right.short_hello(TRANSPORT_CHANNEL_SERVICE_SECOND)));
    settle(100);
    const auto answers = right.replies.take_within(500);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].size(), 4u);
    const uint32_t index = u32_at(answers[0], 0);
    EXPECT_LT(index, static_cast<uint32_t>(slots));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, TRANSPORT_SERVER_CONNECTED);
    EXPECT_EQ(events[0].client, index);
    EXPECT_EQ(events[0].process_id, plat_process_id());
    EXPECT_EQ(events[0].channel_or_field, TRANSPORT_CHANNEL_SERVICE_SECOND);

    // One message longer than a chunk reaches the owner in chunks.
    ASSERT_TRUE(right.to_server.send(bytes(5000, 'M')));
    settle(100);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].data, bytes(4096, 'M'));
    EXPECT_EQ(events[2].data, bytes(904, 'M'));
}

TEST_F(server_fixture, SlotsAreHeldUntilTheOwnerLetsThemGo) {
    create("clp-embedded://");
    ASSERT_EQ(connect_client(0, TRANSPORT_CHANNEL_CLP_COMMAND), TRANSPORT_ERROR_NO_ERROR);
    ASSERT_EQ(connect_client(1, TRANSPORT_CHANNEL_CLP_COMMAND), TRANSPORT_ERROR_NO_ERROR);
    // Where the system queues a client that no instance takes, the connection is made and its handshake fails.
    EXPECT_EQ(connect_client(2, TRANSPORT_CHANNEL_CLP_COMMAND, 300000), TRANSPORT_ERROR_CONNECTION_FAILED);
    if (clients[2] != nullptr) {
        EXPECT_EQ(transport_disconnect(clients[2]), TRANSPORT_ERROR_NO_ERROR);
    }
    clients[2] = nullptr;

    ASSERT_EQ(transport_disconnect(clients[0]), TRANSPORT_ERROR_NO_ERROR);
    clients[0] = nullptr;
    settle(200);
    ASSERT_EQ(count(TRANSPORT_SERVER_DISCONNECTED), 1u);
    EXPECT_EQ(events.back().client, 0u);
    EXPECT_EQ(transport_server_send(server, "x", 1, 0, 0), TRANSPORT_ERROR_CONNECTION_FAILED);
    // Reported once, the slot still waits for its owner.
    // Where the system queues a client that no instance takes, the connection is made and its handshake fails.
    EXPECT_EQ(connect_client(2, TRANSPORT_CHANNEL_CLP_COMMAND, 300000), TRANSPORT_ERROR_CONNECTION_FAILED);
    if (clients[2] != nullptr) {
        EXPECT_EQ(transport_disconnect(clients[2]), TRANSPORT_ERROR_NO_ERROR);
    }
    clients[2] = nullptr;
    EXPECT_EQ(count(TRANSPORT_SERVER_DISCONNECTED), 1u);

    ASSERT_EQ(transport_server_disconnect_client(server, 0), TRANSPORT_ERROR_NO_ERROR);
    ASSERT_EQ(connect_client(3, TRANSPORT_CHANNEL_CLP_TIMESYNC), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(events.back().type, TRANSPORT_SERVER_CONNECTED);
    EXPECT_EQ(events.back().client, 0u);
}

TEST_F(server_fixture, ClientsThatGoDuringTheirHandshakeGiveTheirSlotsBack) {
    create("clp-embedded://");
    for (int visit = 0; visit < slots; ++visit) {
        raw_client client;
        ASSERT_TRUE(client.start(base));
        ASSERT_TRUE(client.to_server.send(client.versioned_hello(1)));
        settle(50);
        ASSERT_EQ(client.replies.take_within(500), std::vector<bytes>{u32_bytes(1)});
        // Gone before it sent its process id.
    }
    settle(100);
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(connect_client(0, TRANSPORT_CHANNEL_CLP_COMMAND), TRANSPORT_ERROR_NO_ERROR);
    ASSERT_EQ(connect_client(1, TRANSPORT_CHANNEL_CLP_COMMAND), TRANSPORT_ERROR_NO_ERROR);
}

TEST_F(server_fixture, SendingAndDisconnectingNameAClientWithinTheSlots) {
    create("clp-embedded://");
    EXPECT_EQ(transport_server_send(server, "x", 1, slots, 0), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_server_send(nullptr, "x", 1, 0, 0), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_server_send(server, "x", 1, 0, 0), TRANSPORT_ERROR_CONNECTION_FAILED); // no reply pipe
    // Nothing to send succeeds, reply pipe or not.
    EXPECT_EQ(transport_server_send(server, "x", 0, 0, 0), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport_server_send(server, nullptr, -1, 1, 0), TRANSPORT_ERROR_NO_ERROR);
    // A batch is refused before anything is written unless every message is one chunk.
    const plat_pipe_message one[] = {{"x", 1}};
    const plat_pipe_message refused[][2] = {{{"x", 1}, {"x", 0}}, {{"x", 1}, {nullptr, 1}}, {{"x", 4097}, {"x", 1}}};
    uint32_t sent = 7;
    EXPECT_EQ(transport_server_send_many(server, one, 1, 0, 0, &sent), TRANSPORT_ERROR_CONNECTION_FAILED);
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(transport_server_send_many(server, one, 0, 0, 0, &sent), TRANSPORT_ERROR_NO_ERROR);
    for (const auto& batch : refused) {
        EXPECT_EQ(transport_server_send_many(server, batch, 2, 0, 0, &sent), TRANSPORT_ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(transport_server_send_many(server, one, 1, slots, 0, &sent), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_server_send_many(nullptr, one, 1, 0, 0, &sent), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_server_send_many(server, one, 1, 0, 0, nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_server_disconnect_client(server, -1), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_server_disconnect_client(server, slots), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_server_disconnect_client(nullptr, 0), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_server_disconnect_client(server, 1), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport_server_process(server, nullptr, nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
    uint32_t peer = 0;
    EXPECT_EQ(transport_server_client_process_id(server, 0, &peer), TRANSPORT_ERROR_INTERNAL);
    EXPECT_EQ(transport_server_client_process_id(server, slots, &peer), TRANSPORT_ERROR_INVALID_PARAMETER);
}

TEST_F(server_fixture, TheServerIsReadyWhenAClientComesAndNotBefore) {
    create("clp-embedded://");
    settle(50);
    EXPECT_EQ(transport_server_wait(server, 0), TRANSPORT_ERROR_TIMED_OUT);
    transport_waitable* waitable = transport_server_get_waitable(server);
    EXPECT_EQ(transport_wait_any(&waitable, 1, 0, nullptr), TRANSPORT_ERROR_TIMED_OUT);
    raw_client client;
    ASSERT_TRUE(client.start(base));
    EXPECT_EQ(transport_wait_any(&waitable, 1, 2000000, nullptr), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport_server_wait(server, 2000000), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport_server_wait(nullptr, 0), TRANSPORT_ERROR_INVALID_PARAMETER);
}

TEST(TcpServer, ListensButTakesNoClients) {
    alignas(8) unsigned char memory[transport_server_memory_bytes(2)];
    transport_server_t* server = nullptr;
    EXPECT_EQ(transport_server_create_tcp(&server, "127.0.0.1", "0", PLAT_SOCKET_STREAM, 2, memory, 100, nullptr),
              TRANSPORT_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(transport_server_create_tcp(&server, "not a host.invalid", "0", PLAT_SOCKET_STREAM, 2, memory,
                                          sizeof memory, nullptr),
              TRANSPORT_ERROR_INTERNAL);
    ASSERT_EQ(
        transport_server_create_tcp(&server, "127.0.0.1", "0", PLAT_SOCKET_STREAM, 2, memory, sizeof memory, nullptr),
        TRANSPORT_ERROR_NO_ERROR);
    uint16_t port = 0;
    ASSERT_TRUE(plat_socket_local_port(&server->tcp_listener, &port));
    plat_socket client{};
    EXPECT_NE(plat_socket_connect_start(&client, PLAT_SOCKET_STREAM, "127.0.0.1", std::to_string(port).c_str()),
              PLAT_FAILED);
    const auto never = [](const transport_server_event*, transport_handshake_reply*, void*) {
        ADD_FAILURE() << "no event expected";
        return true;
    };
    EXPECT_EQ(transport_server_process(server, never, nullptr), TRANSPORT_ERROR_INTERNAL);
    EXPECT_EQ(transport_server_send(server, "x", 1, 0, 0), TRANSPORT_ERROR_INTERNAL);
    const plat_pipe_message one[] = {{"x", 1}};
    uint32_t sent = 0;
    EXPECT_EQ(transport_server_send_many(server, one, 1, 0, 0, &sent), TRANSPORT_ERROR_INTERNAL);
    uint32_t peer = 0;
    EXPECT_EQ(transport_server_client_process_id(server, 0, &peer), TRANSPORT_ERROR_INTERNAL);
    EXPECT_EQ(transport_server_disconnect_client(server, 1), TRANSPORT_ERROR_NO_ERROR);
    transport_waitable* waitable = transport_server_get_waitable(server);
    EXPECT_EQ(transport_wait_any(&waitable, 1, 0, nullptr), TRANSPORT_ERROR_INTERNAL);
    EXPECT_EQ(transport_server_destroy(server), TRANSPORT_ERROR_NO_ERROR);
    plat_socket_close(&client);
    plat_status refused =
        plat_socket_connect_start(&client, PLAT_SOCKET_STREAM, "127.0.0.1", std::to_string(port).c_str());
    for (int i = 0; i < 100 && refused == PLAT_PENDING; ++i) {
        (void)wait_ready(plat_socket_wait_handle(&client), 20);
        refused = plat_socket_connect_poll(&client);
    }
    EXPECT_EQ(refused, PLAT_NOT_FOUND);
    plat_socket_close(&client);
}

TEST_F(server_fixture, ServingAClientAndDestroyingLeavesNoHandleOpen) {
    const auto cycle = [this] {
        create("clp-embedded://");
        ASSERT_EQ(connect_client(0, TRANSPORT_CHANNEL_CLP_COMMAND), TRANSPORT_ERROR_NO_ERROR);
        ASSERT_EQ(transport_send(clients[0], "x", 1, 100000), TRANSPORT_ERROR_NO_ERROR);
        settle(20);
        EXPECT_EQ(transport_disconnect(clients[0]), TRANSPORT_ERROR_NO_ERROR);
        clients[0] = nullptr;
        EXPECT_EQ(transport_server_destroy(server), TRANSPORT_ERROR_NO_ERROR);
        server = nullptr;
    };
    cycle();
    const uint32_t before = plat_open_handle_count();
    for (int i = 0; i < 3; ++i) cycle();
    EXPECT_EQ(plat_open_handle_count(), before);
}

} // namespace
