/*
 * Drives the client end of a transport connection over pipes against scripted services in the same
 * test program. A script fills a service's on_chunk, and the idle hook given to the connect lets
 * that service read the hello, join the reply pipe and answer while the connect waits. The
 * connection is built inside the caller's memory, so one buffer holds one connection at a time. A
 * connect refused early stores no object, while one that fails in the handshake still stores one
 * that has to be disconnected.
 */
#include "transport/client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "pipe_peer.h"
#include "transport/url.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct handshake_seen {
    int calls = 0;
    std::vector<transport_handshake_entry> entries;
    std::vector<std::string> texts;
    static void record(const transport_handshake_entry* entries, int count, void* user) {
        auto* seen = static_cast<handshake_seen*>(user);
        ++seen->calls;
        for (int i = 0; i < count; ++i) {
            seen->entries.push_back(entries[i]);
            // A number leaves an empty string, so texts[i] and entries[i] stay in step. For other
            // kinds value holds a pointer, and the text is copied so that checks made after the
            // connect do not depend on that memory.
            seen->texts.emplace_back(entries[i].kind == TRANSPORT_HANDSHAKE_NUMBER
                                         ? ""
                                         : reinterpret_cast<const char*>(static_cast<uintptr_t>(entries[i].value)));
        }
    }
};

struct chunks_seen {
    std::vector<bytes> chunks;
    int stop_after = -1; // answer false on this call (0-based)
    static bool record(const void* data, std::size_t size, void* user) {
        auto* seen = static_cast<chunks_seen*>(user);
        const auto* b = static_cast<const uint8_t*>(data);
        seen->chunks.emplace_back(b, b + size);
        // Compares the index of the chunk just stored, counted over the life of this object and
        // not per transport_process call. The default -1 matches no index, so it never stops the
        // processing.
        return static_cast<int>(seen->chunks.size()) - 1 != seen->stop_after;
    }
};

// A corlane service that acknowledges with `ack` and answers the process id with `information`.
void corlane_script(scripted_service& service, bytes ack, bytes information) {
    // received already holds the chunk being handled, so its size gives the step: 1 is the hello,
    // whose reply pipe name starts at byte 8, and 2 is the process id. The answers are captured by
    // value because on_chunk runs after this function has returned.
    service.on_chunk = [ack, information](scripted_service& s, const bytes&) {
        if (s.received.size() == 1 && s.join(s.received[0], 8)) (void)s.reply.send(ack);
        if (s.received.size() == 2) (void)s.reply.send(information);
    };
}

// A service-protocol service that answers the hello with `number`.
void number_script(scripted_service& service, bytes number) {
    // This hello has one number in front of the reply pipe name instead of two, so the name starts
    // at byte 4.
    service.on_chunk = [number](scripted_service& s, const bytes&) {
        if (s.received.size() == 1 && s.join(s.received[0], 4)) (void)s.reply.send(number);
    };
}

struct client_fixture : ::testing::Test {
    // Closes whatever a test left in transport; a test that keeps its object in a local variable
    // must disconnect it itself. Tests that have already disconnected transport come through here
    // too, so a repeated disconnect has to succeed.
    void TearDown() override {
        if (transport != nullptr) {
            EXPECT_EQ(transport_disconnect(transport), TRANSPORT_ERROR_NO_ERROR);
        }
    }
    // The idle hook is tied to the service member, so a test with another peer must call
    // transport_connect itself or that peer gets no turn to answer.
    transport_error connect(const std::string& url, uint32_t channel, uint64_t timeout_us = 2000000,
                            transport_handshake_fn fn = nullptr, void* user = nullptr) {
        return transport_connect(&transport, url.c_str(), channel, timeout_us, fn, user, &scripted_service::idle,
                                 &service, memory, sizeof memory, nullptr);
    }
    // An established service-protocol connection to `service`.
    void connect_number_service() {
        name = unique_pipe_name("onsp");
        ASSERT_TRUE(service.serve(name));
        number_script(service, u32_bytes(5));
        ASSERT_EQ(connect("zorva-onsp://" + name, TRANSPORT_CHANNEL_SERVICE_FIRST), TRANSPORT_ERROR_NO_ERROR);
    }
    // Waits for the connection to be ready and processes it.
    transport_error process_when_ready(chunks_seen* seen) {
        // The result of the wait is not needed: after a timeout transport_process still reports
        // the state of the connection, and having nothing to deliver counts as no error. One call
        // may therefore add no chunk, which is why callers loop up to a limit.
        transport_waitable* waitable = transport_get_waitable(transport);
        (void)transport_wait_any(&waitable, 1, 2000000, nullptr);
        return transport_process(transport, &chunks_seen::record, seen);
    }

    // The connection object sits at the start of this buffer, so the buffer must stay in place
    // until the disconnect. A misaligned address is refused, hence the alignas.
    alignas(8) unsigned char memory[transport_memory_given];
    transport_t* transport = nullptr;
    scripted_service service;
    std::string name;
};

TEST_F(client_fixture, BadArgumentsAreRefusedWithTheirCodes) {
    // The length rows are cut from these 250 characters. Six more make a bare name of 256, and the
    // reply name row takes 230, to which "client_", the process id and the counter with their
    // underscores add 33, giving 263.
    const std::string long_name(250, 'n');
    struct row {
        const char* what;
        std::string url;
        uint32_t channel;
        uint64_t memory_size;
        transport_error expected;
    };
    const row rows[] = {
        {"unknown scheme", "zclp-tcp://127.0.0.1", TRANSPORT_CHANNEL_CLP_COMMAND, sizeof memory,
         TRANSPORT_ERROR_INVALID_PARAMETER},
        {"no scheme", "nothing", TRANSPORT_CHANNEL_CLP_COMMAND, sizeof memory, TRANSPORT_ERROR_INVALID_PARAMETER},
        {"scheme in upper case", "ZORVA-CLP://x", TRANSPORT_CHANNEL_CLP_COMMAND, sizeof memory,
         TRANSPORT_ERROR_INVALID_PARAMETER},
        {"channel 2", "zorva-clp://x", 2, sizeof memory, TRANSPORT_ERROR_INVALID_PARAMETER},
        {"channel 10005", "vek-tcp://127.0.0.1", 10005, sizeof memory, TRANSPORT_ERROR_INVALID_PARAMETER},
        {"memory one short", "zorva-clp://x", TRANSPORT_CHANNEL_CLP_COMMAND, transport_memory_bytes - 1,
         TRANSPORT_ERROR_BUFFER_TOO_SMALL},
        {"prefixed name too long", "zorva-clp://" + long_name, TRANSPORT_CHANNEL_CLP_COMMAND, sizeof memory,
         TRANSPORT_ERROR_INTERNAL},
        {"name too long", "clp-embedded://" + long_name + "nnnnnn", TRANSPORT_CHANNEL_CLP_COMMAND, sizeof memory,
         TRANSPORT_ERROR_INTERNAL},
        {"reply name too long", "zorva-onsp://" + long_name.substr(0, 230), TRANSPORT_CHANNEL_SERVICE_FIRST,
         sizeof memory, TRANSPORT_ERROR_INTERNAL},
        {"nobody serves it", "zorva-clp://" + unique_pipe_name("absent"), TRANSPORT_CHANNEL_CLP_COMMAND, sizeof memory,
         TRANSPORT_ERROR_CONNECTION_FAILED},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        transport_t* out = nullptr;
        EXPECT_EQ(transport_connect(&out, r.url.c_str(), r.channel, 1000, nullptr, nullptr, nullptr, nullptr, memory,
                                    r.memory_size, nullptr),
                  r.expected);
        // These failures come before there is an object to close, so out must still be null; the
        // handshake failures further down differ in this.
        EXPECT_EQ(out, nullptr);
    }
    transport_t* out = nullptr;
    EXPECT_EQ(transport_connect(nullptr, "zorva-clp://x", 20001, 0, nullptr, nullptr, nullptr, nullptr, memory,
                                sizeof memory, nullptr),
              TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        transport_connect(&out, nullptr, 20001, 0, nullptr, nullptr, nullptr, nullptr, memory, sizeof memory, nullptr),
        TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_connect(&out, "zorva-clp://x", 20001, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                sizeof memory, nullptr),
              TRANSPORT_ERROR_INVALID_PARAMETER);
    // The size shrinks with the address, so the range stays inside memory. The expected code is
    // not the one for a short buffer, so it is the odd address that is refused.
    EXPECT_EQ(transport_connect(&out, "zorva-clp://x", 20001, 0, nullptr, nullptr, nullptr, nullptr, memory + 1,
                                sizeof memory - 1, nullptr),
              TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_disconnect(nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_send(nullptr, "x", 1, 0), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_process(nullptr, &chunks_seen::record, nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_get_waitable(nullptr), nullptr);
}

// Another listener already holds the reply name that the connect is about to use, so its reply pipe cannot listen.
TEST_F(client_fixture, AReplyPipeThatCannotListenFailsTheConnectionAndStoresNothing) {
    name = unique_pipe_name("taken");
    char probe[transport_name_limit];
    ASSERT_TRUE(transport_reply_name(name.c_str(), probe));
    const std::string taken(probe);
    // The last 16 characters are a hexadecimal counter that moves on by one with each name made.
    // The probe used up one value, so the next connect takes the following one: a probe ending in
    // 000f means that the name ending in 0010 must be occupied. No other reply name may be made in
    // between.
    const std::size_t counter_at = taken.size() - 16;
    char next[transport_name_limit];
    (void)std::snprintf(next, sizeof next, "%s%016llx", taken.substr(0, counter_at).c_str(),
                        std::stoull(taken.substr(counter_at), nullptr, 16) + 1);
    peer_reader squatter;
    ASSERT_TRUE(squatter.serve(next));
    transport_t* out = nullptr;
    EXPECT_EQ(transport_connect(&out, ("clp-embedded://" + name).c_str(), TRANSPORT_CHANNEL_CLP_COMMAND, 100000,
                                nullptr, nullptr, nullptr, nullptr, memory, sizeof memory, nullptr),
              TRANSPORT_ERROR_CONNECTION_FAILED);
    EXPECT_EQ(out, nullptr);
}

TEST_F(client_fixture, ACorlaneServiceUnderThePrefixedNameInAnyCaseIsPreferredAndHandsOverItsInformation) {
    const std::string base = unique_pipe_name("clp");
    // Lower case here, while the client builds its names with ZORVACLP- in upper case. Windows
    // pipe names ignore case, so the connect must still find this service.
    name = "zorvaclp-" + base;
    ASSERT_TRUE(service.serve(name));
    // The information is a number followed by two texts, each with its NUL: 4 + 8 + 7 = 19 bytes.
    corlane_script(service, u32_bytes(1), cat({u32_bytes(7), text_bytes("sub-url"), text_bytes("ts-url")}));
    handshake_seen seen;
    ASSERT_EQ(connect("zorva-clp://" + base, TRANSPORT_CHANNEL_CLP_COMMAND, 2000000, &handshake_seen::record, &seen),
              TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport, static_cast<void*>(memory));

    ASSERT_EQ(service.received.size(), 2u);
    const bytes& hello = service.received[0];
    EXPECT_EQ(u32_at(hello, 0), 1u);
    EXPECT_EQ(u32_at(hello, 4), TRANSPORT_CHANNEL_CLP_COMMAND);
    const std::string reply(reinterpret_cast<const char*>(hello.data() + 8));
    // The hello ends with the NUL of the reply name, so any stray byte after it would show in this
    // size.
    EXPECT_EQ(hello.size(), 8 + reply.size() + 1);
    char expected_start[64];
    // The process id is padded to eight hexadecimal digits, so process 4660 gives "_00001234_" and
    // the name has the same length for every process.
    std::snprintf(expected_start, sizeof expected_start, "_%08x_", plat_process_id());
    EXPECT_EQ(reply.rfind("client_ZORVACLP-" + base + expected_start, 0), 0u) << reply;
    EXPECT_EQ(reply.size(), std::string("client_ZORVACLP-").size() + base.size() + 1 + 8 + 1 + 16);
    EXPECT_EQ(service.received[1], u32_bytes(plat_process_id()));

    ASSERT_EQ(seen.calls, 1);
    ASSERT_EQ(seen.entries.size(), 3u);
    EXPECT_EQ(seen.entries[0].kind, TRANSPORT_HANDSHAKE_NUMBER);
    EXPECT_EQ(seen.entries[0].value, 7u);
    EXPECT_EQ(seen.texts[1], "sub-url");
    EXPECT_EQ(seen.texts[2], "ts-url");
    uint32_t peer = 0;
    // The service runs in this very program, so the peer's process id is our own.
    ASSERT_EQ(transport_peer_process_id(transport, &peer), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(peer, plat_process_id());

    // Without the prefixed pipe the plain name is opened, and the reply name still carries the prefix; the
    // counter has moved on by one.
    ASSERT_EQ(transport_disconnect(transport), TRANSPORT_ERROR_NO_ERROR);
    // The prefixed pipe must be gone before the second connect, since it would be preferred again
    // over the plain name.
    service.reply.close();
    service.in.close();
    scripted_service plain;
    ASSERT_TRUE(plain.serve(base));
    corlane_script(plain, u32_bytes(1), cat({u32_bytes(0), text_bytes(""), text_bytes("")}));
    // The same memory is used again, which is allowed only because the first connection has been
    // disconnected. plain is gone by the time TearDown closes this second connection, and that
    // disconnect must still succeed.
    ASSERT_EQ(
        transport_connect(&transport, ("zorva-clp://" + base).c_str(), TRANSPORT_CHANNEL_CLP_SUBSCRIPTION, 2000000,
                          nullptr, nullptr, &scripted_service::idle, &plain, memory, sizeof memory, nullptr),
        TRANSPORT_ERROR_NO_ERROR);
    ASSERT_FALSE(plain.received.empty());
    const std::string second(reinterpret_cast<const char*>(plain.received[0].data() + 8));
    ASSERT_EQ(second.substr(0, second.size() - 16), reply.substr(0, reply.size() - 16));
    EXPECT_EQ(std::stoull(second.substr(second.size() - 16), nullptr, 16),
              std::stoull(reply.substr(reply.size() - 16), nullptr, 16) + 1);
}

TEST_F(client_fixture, AMalformedOrRefusingCorlaneHandshakeFailsButLeavesTheObjectToClose) {
    struct row {
        const char* what;
        bytes ack;
        bytes information;
        transport_error expected;
        std::string second_text;
    };
    // The first two rows fail at the acknowledgement, by value and by size; the next three fail in
    // the information. The last two mark what is accepted: 4 + 2 + 1 = 7 bytes with a second text
    // that is only its NUL, and extra bytes after the second text, which are ignored.
    const row rows[] = {
        {"acknowledged with 2", u32_bytes(2), {}, TRANSPORT_ERROR_CONNECTION_FAILED, ""},
        {"acknowledgement of 5 bytes", cat({u32_bytes(1), {0}}), {}, TRANSPORT_ERROR_CONNECTION_FAILED, ""},
        {"information of 4 bytes", u32_bytes(1), u32_bytes(7), TRANSPORT_ERROR_CONNECTION_FAILED, ""},
        {"first text without its NUL", u32_bytes(1), cat({u32_bytes(7), {'a', 'b'}}), TRANSPORT_ERROR_CONNECTION_FAILED,
         ""},
        {"second text without its NUL", u32_bytes(1), cat({u32_bytes(7), text_bytes("a"), {'b'}}),
         TRANSPORT_ERROR_CONNECTION_FAILED, ""},
        {"seven bytes: an empty second text", u32_bytes(1), cat({u32_bytes(7), text_bytes("a"), {0}}),
         TRANSPORT_ERROR_NO_ERROR, ""},
        {"bytes after the second text", u32_bytes(1), cat({u32_bytes(7), text_bytes("a"), text_bytes("b"), {9, 9}}),
         TRANSPORT_ERROR_NO_ERROR, "b"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scripted_service peer;
        name = unique_pipe_name("bad");
        ASSERT_TRUE(peer.serve(name));
        corlane_script(peer, r.ack, r.information);
        handshake_seen seen;
        transport_t* out = nullptr;
        EXPECT_EQ(transport_connect(&out, ("clp-internal://" + name).c_str(), TRANSPORT_CHANNEL_CLP_COMMAND, 300000,
                                    &handshake_seen::record, &seen, &scripted_service::idle, &peer, memory,
                                    sizeof memory, nullptr),
                  r.expected);
        // Even a failed handshake stores the object, so the caller has something to disconnect.
        // Each row does so before the next one builds its connection in the same memory.
        EXPECT_EQ(out, static_cast<void*>(memory));
        // The callback runs only once the whole information has been accepted, so a bad second
        // text does not hand over the number and first text that came before it.
        EXPECT_EQ(seen.calls, r.expected == TRANSPORT_ERROR_NO_ERROR ? 1 : 0);
        if (seen.calls == 1) {
            EXPECT_EQ(seen.texts[1], "a");
            EXPECT_EQ(seen.texts[2], r.second_text);
        }
        EXPECT_EQ(transport_disconnect(out), TRANSPORT_ERROR_NO_ERROR);
    }
}

// Covers both ways to be left without an answer: a service that stays but does not join, where the
// 200 ms limit has to end the wait, and one that closes its pipe on reading the hello. Both give
// the same code and leave an object to disconnect.
TEST_F(client_fixture, AServiceThatStallsOrGoesFailsTheConnect) {
    for (const bool goes : {false, true}) {
        SCOPED_TRACE(goes ? "goes after the hello" : "never joins the reply pipe");
        scripted_service peer;
        name = unique_pipe_name("stall");
        ASSERT_TRUE(peer.serve(name));
        peer.on_chunk = [goes](scripted_service& s, const bytes&) {
            if (goes) s.in.close();
        };
        transport_t* out = nullptr;
        EXPECT_EQ(transport_connect(&out, ("zorva-onsp://" + name).c_str(), TRANSPORT_CHANNEL_SERVICE_FIRST, 200000,
                                    &handshake_store_number, nullptr, &scripted_service::idle, &peer, memory,
                                    sizeof memory, nullptr),
                  TRANSPORT_ERROR_CONNECTION_FAILED);
        EXPECT_EQ(out, static_cast<void*>(memory));
        EXPECT_EQ(transport_disconnect(out), TRANSPORT_ERROR_NO_ERROR);
    }
}

TEST_F(client_fixture, AServiceProtocolServiceAnswersWithItsNumberOfExactlyFourBytes) {
    name = unique_pipe_name("number");
    ASSERT_TRUE(service.serve(name));
    number_script(service, u32_bytes(42));
    // Starts at a value the service does not send, so 42 can only have come from the handshake
    // callback.
    uint32_t number = 0xFFFFFFFF;
    ASSERT_EQ(
        connect("zorva-hvsp://" + name, TRANSPORT_CHANNEL_SERVICE_SECOND, 2000000, &handshake_store_number, &number),
        TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(number, 42u);
    const bytes& hello = service.received.at(0);
    EXPECT_EQ(u32_at(hello, 0), TRANSPORT_CHANNEL_SERVICE_SECOND);
    const std::string reply(reinterpret_cast<const char*>(hello.data() + 4));
    EXPECT_EQ(reply.rfind("client_" + name + "_", 0), 0u) << reply;
    EXPECT_EQ(hello.size(), 4 + reply.size() + 1);

    scripted_service short_reply;
    const std::string other = unique_pipe_name("number");
    ASSERT_TRUE(short_reply.serve(other));
    number_script(short_reply, {1, 2, 3});
    transport_t* out = nullptr;
    // memory still holds the first connection, which stays open until TearDown, so the second
    // connect needs a buffer of its own.
    alignas(8) unsigned char more[transport_memory_given];
    EXPECT_EQ(transport_connect(&out, ("zorva-onsp://" + other).c_str(), TRANSPORT_CHANNEL_SERVICE_FIRST, 300000,
                                &handshake_store_number, &number, &scripted_service::idle, &short_reply, more,
                                sizeof more, nullptr),
              TRANSPORT_ERROR_CONNECTION_FAILED);
    EXPECT_EQ(transport_disconnect(out), TRANSPORT_ERROR_NO_ERROR);
}

TEST_F(client_fixture, ATrackerIsGivenItsThreeSecondsWhateverTheCallersTimeout) {
    const std::string base = unique_pipe_name("ztp");
    name = "ZORVA-" + base;
    ASSERT_TRUE(service.serve(name));
    clock_type::time_point hello_at{};
    service.on_chunk = [&hello_at](scripted_service&, const bytes&) { hello_at = clock_type::now(); };
    // The tracker joins the reply pipe only after a while, far beyond the caller's 1 us.
    scripted_service* peer = &service;
    struct slow {
        scripted_service* peer;
        clock_type::time_point* hello_at;
        static void idle(void* self) {
            auto* s = static_cast<slow*>(self);
            s->peer->pump();
            const auto since = clock_type::now() - *s->hello_at;
            // received is tested first because hello_at means nothing until the hello has been
            // read, and the writer test keeps later idle calls from joining again. Joining is all
            // this tracker does: it sends no number, so the connect has to finish on the join
            // alone.
            if (!s->peer->received.empty() && !plat_pipe_writer_is_open(&s->peer->reply.writer) &&
                since > std::chrono::milliseconds(100)) {
                EXPECT_TRUE(s->peer->join(s->peer->received[0], 4));
            }
        }
    } tracker{peer, &hello_at};
    // The limit of 1 us runs out long before the join, which comes over 100 ms after the hello, so
    // success shows that the caller's value does not bound this wait.
    ASSERT_EQ(transport_connect(&transport, ("zorva-ztp://" + base).c_str(), TRANSPORT_CHANNEL_TRACKER_MAIN, 1, nullptr,
                                nullptr, &slow::idle, &tracker, memory, sizeof memory, nullptr),
              TRANSPORT_ERROR_NO_ERROR);
    const bytes& hello = service.received.at(0);
    EXPECT_EQ(u32_at(hello, 0), TRANSPORT_CHANNEL_TRACKER_MAIN);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hello.data() + 4)).rfind("client_ZORVA-" + base + "_", 0), 0u);
}

TEST_F(client_fixture, SendsGoOutInPiecesOfAtMost4096Bytes) {
    connect_number_service();
    bytes blob(10000);
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 31);
    // Drops the hello, so that received holds only the pieces of the blob and the indices below
    // start at 0.
    service.received.clear();
    ASSERT_EQ(transport_send(transport, blob.data(), static_cast<int64_t>(blob.size()), 1000000),
              TRANSPORT_ERROR_NO_ERROR);
    // A size of zero or less is a successful send of nothing, not a bad argument.
    EXPECT_EQ(transport_send(transport, blob.data(), 0, 1000000), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport_send(transport, blob.data(), -5, 1000000), TRANSPORT_ERROR_NO_ERROR);
    // The send has returned before the service reads, so the pieces are waiting in the pipe. The
    // limit of 100 rounds makes a lost piece fail the size check below instead of hanging the
    // test.
    for (int i = 0; i < 100 && service.received.size() < 3; ++i) {
        service.pump();
        (void)wait_ready(plat_pipe_reader_wait_handle(&service.in.reader), 10);
    }
    ASSERT_EQ(service.received.size(), 3u);
    EXPECT_EQ(service.received[0].size(), 4096u);
    EXPECT_EQ(service.received[1].size(), 4096u);
    // What is left of the blob: 10000 - 2 * 4096 = 1808.
    EXPECT_EQ(service.received[2].size(), 1808u);
    EXPECT_EQ(cat({service.received[0], service.received[1], service.received[2]}), blob);
}

TEST_F(client_fixture, ProcessingDeliversWhatHasArrivedAndStopsWhenTold) {
    connect_number_service();
    chunks_seen seen;
    ASSERT_EQ(transport_process(transport, &chunks_seen::record, &seen), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_TRUE(seen.chunks.empty());
    transport_waitable* waitable = transport_get_waitable(transport);
    // A timeout of 0 only polls, so with nothing sent yet it reports a timeout at once.
    EXPECT_EQ(transport_wait_any(&waitable, 1, 0, nullptr), TRANSPORT_ERROR_TIMED_OUT);

    const bytes long_one(5000, 'L');
    ASSERT_TRUE(service.reply.send(text_bytes("first")));
    ASSERT_TRUE(service.reply.send(text_bytes("second")));
    ASSERT_TRUE(service.reply.send(long_one));
    EXPECT_EQ(transport_wait_any(&waitable, 1, 2000000, nullptr), TRANSPORT_ERROR_NO_ERROR);
    // The callback answers false for chunk 0 after storing it, so processing ends as aborted with
    // one chunk seen. That chunk counts as delivered: the next call goes on with "second" and does
    // not repeat "first".
    seen.stop_after = 0;
    ASSERT_EQ(transport_process(transport, &chunks_seen::record, &seen), TRANSPORT_ERROR_OPERATION_ABORTED);
    ASSERT_EQ(seen.chunks.size(), 1u);
    EXPECT_EQ(seen.chunks[0], text_bytes("first"));
    seen.stop_after = -1;
    // Three chunks are still to come, as the 5000 byte message arrives as 4096 + 904. The number
    // delivered by one call is not fixed, so the loop runs until four are stored, ten rounds at
    // most.
    for (int i = 0; i < 10 && seen.chunks.size() < 4; ++i) {
        ASSERT_EQ(process_when_ready(&seen), TRANSPORT_ERROR_NO_ERROR);
    }
    ASSERT_EQ(seen.chunks.size(), 4u);
    EXPECT_EQ(seen.chunks[1], text_bytes("second"));
    EXPECT_EQ(seen.chunks[2], bytes(4096, 'L'));
    EXPECT_EQ(seen.chunks[3], bytes(904, 'L'));
}

TEST_F(client_fixture, AServiceThatClosesBreaksTheConnectionAfterItsLastMessage) {
    connect_number_service();
    ASSERT_TRUE(service.reply.send(text_bytes("last")));
    service.reply.close();
    service.in.close();
    chunks_seen seen;
    transport_error result = TRANSPORT_ERROR_NO_ERROR;
    // The message was sent before the pipes closed, so it must be delivered before the break is
    // reported. The loop accepts either one call that does both or several calls that share the
    // work.
    for (int i = 0; i < 10 && result == TRANSPORT_ERROR_NO_ERROR; ++i) result = process_when_ready(&seen);
    EXPECT_EQ(result, TRANSPORT_ERROR_CONNECTION_FAILED);
    ASSERT_EQ(seen.chunks.size(), 1u);
    EXPECT_EQ(seen.chunks[0], text_bytes("last"));
    result = TRANSPORT_ERROR_NO_ERROR;
    // A send may still succeed before the break is noticed, so up to three are tried and the last
    // result has to be the failure.
    for (int i = 0; i < 3 && result == TRANSPORT_ERROR_NO_ERROR; ++i)
        result = transport_send(transport, "x", 1, 100000);
    EXPECT_EQ(result, TRANSPORT_ERROR_CONNECTION_FAILED);

    // Disconnecting leaves an object that can still be asked: a second disconnect succeeds, while
    // sending and processing report a failed connection and not a bad argument. TearDown then
    // disconnects it once more.
    EXPECT_EQ(transport_disconnect(transport), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport_disconnect(transport), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport_send(transport, "x", 1, 0), TRANSPORT_ERROR_CONNECTION_FAILED);
    EXPECT_EQ(transport_process(transport, &chunks_seen::record, &seen), TRANSPORT_ERROR_CONNECTION_FAILED);
}

TEST_F(client_fixture, ConnectingAndDisconnectingLeavesNoHandleOpen) {
    const auto cycle = [this] {
        scripted_service peer;
        const std::string n = unique_pipe_name("cycle");
        ASSERT_TRUE(peer.serve(n));
        corlane_script(peer, u32_bytes(1), cat({u32_bytes(0), text_bytes(""), text_bytes("")}));
        transport_t* out = nullptr;
        ASSERT_EQ(transport_connect(&out, ("clp-embedded://" + n).c_str(), TRANSPORT_CHANNEL_CLP_COMMAND, 2000000,
                                    nullptr, nullptr, &scripted_service::idle, &peer, memory, sizeof memory, nullptr),
                  TRANSPORT_ERROR_NO_ERROR);
        ASSERT_EQ(transport_send(out, "x", 1, 100000), TRANSPORT_ERROR_NO_ERROR);
        EXPECT_EQ(transport_disconnect(out), TRANSPORT_ERROR_NO_ERROR);
    };
    // The first cycle runs before the count is taken, so handles that are opened once and kept for
    // the whole program do not look like leaks. After that, one handle lost per cycle would raise
    // the count by five.
    cycle();
    const uint32_t before = plat_open_handle_count();
    for (int i = 0; i < 5; ++i) cycle();
    EXPECT_EQ(plat_open_handle_count(), before);
}

} // namespace
