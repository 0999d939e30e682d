#include "platform/pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace {

std::string unique_name(const char* what) {
    static std::atomic<int> counter{0};
    return "zorva-platform-test-" + std::to_string(plat_process_id()) + "-" + what + "-" + std::to_string(counter++);
}

bool ready(plat_wait_handle handle, uint32_t timeout_ms) {
    uint32_t index = 0;
    return plat_wait_any(&handle, 1, timeout_ms, &index) == PLAT_WAIT_SIGNALLED;
}

std::vector<uint8_t> pattern(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// One served name with one reader and a writer connected to it.
struct pipe_fixture : ::testing::Test {
    void SetUp() override {
        plat_pipe_listener_clear(&listener);
        plat_pipe_reader_clear(&reader);
        plat_pipe_writer_clear(&writer);
    }
    void TearDown() override {
        plat_pipe_writer_close(&writer);
        plat_pipe_reader_close(&reader);
        plat_pipe_listener_close(&listener);
    }
    void serve(uint32_t in_buffer_bytes = 65536, plat_pipe_direction direction = PLAT_PIPE_INBOUND) {
        name = unique_name("pipe");
        ASSERT_EQ(plat_pipe_listener_create(&listener, name.c_str(), 4, in_buffer_bytes, direction), PLAT_OK);
        ASSERT_EQ(plat_pipe_accept_start(&reader, &listener, nullptr), PLAT_PENDING);
    }
    void connect() {
        serve();
        ASSERT_EQ(plat_pipe_open(&writer, name.c_str()), PLAT_OK);
        accept();
    }
    void accept() {
        ASSERT_TRUE(ready(plat_pipe_reader_wait_handle(&reader), 5000));
        ASSERT_EQ(plat_pipe_accept_poll(&reader), PLAT_OK);
    }
    // Starts again on a connected pipe with a small buffer.
    void connect_small() {
        TearDown();
        SetUp();
        serve(8192);
        ASSERT_EQ(plat_pipe_open(&writer, name.c_str()), PLAT_OK);
        accept();
    }
    // Writes `message` until a write does not go: that write's answer, and through `went` how many went.
    plat_status fill(const std::vector<uint8_t>& message, uint32_t timeout_ms, std::size_t* went) {
        plat_status status = PLAT_OK;
        for (*went = 0; *went < 10000; ++*went) {
            status = plat_pipe_write(&writer, message.data(), static_cast<uint32_t>(message.size()), timeout_ms);
            if (status != PLAT_OK) break;
        }
        return status;
    }
    // The next chunk, waiting for it as an owner would: ready, then read until something or nothing.
    plat_status next(std::vector<uint8_t>* chunk, uint32_t timeout_ms = 5000) {
        for (;;) {
            const uint8_t* data = nullptr;
            uint32_t size = 0;
            const plat_status status = plat_pipe_read(&reader, &data, &size);
            if (status == PLAT_OK) chunk->assign(data, data + size);
            if (status != PLAT_PENDING) return status;
            if (!ready(plat_pipe_reader_wait_handle(&reader), timeout_ms)) return PLAT_PENDING;
        }
    }
    std::vector<std::vector<uint8_t>> drain() {
        std::vector<std::vector<uint8_t>> chunks;
        std::vector<uint8_t> chunk;
        while (next(&chunk, 50) == PLAT_OK) chunks.push_back(chunk);
        return chunks;
    }

    std::string name;
    plat_pipe_listener listener;
    plat_pipe_reader reader;
    plat_pipe_writer writer;
};

TEST_F(pipe_fixture, MessagesKeepTheirBoundariesAndLongOnesArriveInChunks) {
    connect();
    const auto small = pattern(1, 1);
    const auto full = pattern(plat_pipe_chunk_bytes, 2);
    const auto long_one = pattern(10000, 3);
    for (const auto* message : {&small, &full, &long_one, &small}) {
        ASSERT_EQ(plat_pipe_write(&writer, message->data(), static_cast<uint32_t>(message->size()), 1000), PLAT_OK);
    }
    ASSERT_EQ(plat_pipe_write(&writer, "", 0, 1000), PLAT_OK); // writes nothing
    const auto chunks = drain();
    ASSERT_EQ(chunks.size(), 6u);
    EXPECT_EQ(chunks[0], small);
    EXPECT_EQ(chunks[1], full);
    EXPECT_EQ(chunks[2], std::vector<uint8_t>(long_one.begin(), long_one.begin() + 4096));
    EXPECT_EQ(chunks[3], std::vector<uint8_t>(long_one.begin() + 4096, long_one.begin() + 8192));
    EXPECT_EQ(chunks[4], std::vector<uint8_t>(long_one.begin() + 8192, long_one.end()));
    EXPECT_EQ(chunks[5], small);
    EXPECT_EQ(plat_pipe_write(&writer, long_one.data(), plat_pipe_message_max + 1, 0), PLAT_FAILED);
}

TEST_F(pipe_fixture, MessagesOfAToldBoundArriveWholeInOrderAndNoneIsMissedAfterThePipeRanDry) {
    connect();
    constexpr uint32_t bound = 24;
    plat_pipe_reader_expect_messages(&reader, bound);
    std::vector<std::vector<uint8_t>> sent;
    for (uint8_t i = 0; i < 40; ++i) sent.push_back(pattern(i % 5 == 4 ? 10 : bound, i));
    const auto write_all = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            ASSERT_EQ(plat_pipe_write(&writer, sent[i].data(), static_cast<uint32_t>(sent[i].size()), 1000), PLAT_OK);
        }
    };
    // A read may take several messages back to back, but never part of one: every chunk ends where one does.
    const auto expect_arrival = [&](std::size_t from, std::size_t to) {
        std::vector<uint8_t> expected;
        std::vector<std::size_t> ends;
        for (std::size_t i = from; i < to; ++i) {
            expected.insert(expected.end(), sent[i].begin(), sent[i].end());
            ends.push_back(expected.size());
        }
        std::vector<uint8_t> got;
        std::vector<uint8_t> chunk;
        while (got.size() < expected.size() && next(&chunk) == PLAT_OK) {
            got.insert(got.end(), chunk.begin(), chunk.end());
            EXPECT_NE(std::find(ends.begin(), ends.end(), got.size()), ends.end()) << got.size();
        }
        EXPECT_EQ(got, expected);
    };
    write_all(0, 37);
    expect_arrival(0, 37);
    // The read that emptied the pipe is followed by one that finds nothing; what comes later is read as ever.
    write_all(37, 38);
    expect_arrival(37, 38);
    write_all(38, 40);
    plat_pipe_writer_close(&writer);
    expect_arrival(38, 40);
    std::vector<uint8_t> chunk;
    EXPECT_EQ(next(&chunk), PLAT_CLOSED);
}

TEST_F(pipe_fixture, TheReaderSeesEverythingWrittenBeforeTheWriterClosedAndThenTheEnd) {
    connect();
    const auto message = pattern(300, 9);
    ASSERT_EQ(plat_pipe_write(&writer, message.data(), 300, 1000), PLAT_OK);
    ASSERT_EQ(plat_pipe_write(&writer, message.data(), 300, 1000), PLAT_OK);
    plat_pipe_writer_close(&writer);
    EXPECT_FALSE(plat_pipe_writer_is_open(&writer));
    std::vector<uint8_t> chunk;
    EXPECT_EQ(next(&chunk), PLAT_OK);
    EXPECT_EQ(next(&chunk), PLAT_OK);
    EXPECT_EQ(chunk, message);
    EXPECT_EQ(next(&chunk), PLAT_CLOSED);
    EXPECT_EQ(next(&chunk), PLAT_CLOSED); // and stays so
    EXPECT_EQ(plat_pipe_write(&writer, message.data(), 300, 0), PLAT_CLOSED);
}

TEST_F(pipe_fixture, AWriteToAGoneReaderReportsTheClose) {
    connect();
    plat_pipe_reader_close(&reader);
    const uint8_t byte = 1;
    plat_status status = PLAT_OK;
    // The system may take one write into a buffer before it notices.
    for (int i = 0; i < 3 && status == PLAT_OK; ++i) status = plat_pipe_write(&writer, &byte, 1, 100);
    EXPECT_EQ(status, PLAT_CLOSED);
}

TEST_F(pipe_fixture, AWriteThatTimesOutHasEndedAndLeavesNoTornMessage) {
    for (const uint32_t timeout_ms : {0u, 30u}) {
        SCOPED_TRACE(timeout_ms);
        connect_small();
        std::vector<uint8_t> message = pattern(plat_pipe_chunk_bytes, 5);
        std::size_t written = 0;
        ASSERT_EQ(fill(message, timeout_ms, &written), PLAT_TIMED_OUT);
        // The buffer is ours again: nothing of what we scribble now may reach the reader.
        std::fill(message.begin(), message.end(), uint8_t{0xEE});
        const auto expected = pattern(plat_pipe_chunk_bytes, 5);
        const auto chunks = drain();
        EXPECT_GE(chunks.size(), 1u);
        for (const auto& chunk : chunks) EXPECT_EQ(chunk, expected);
        // Drained, the pipe takes writes again.
        EXPECT_EQ(plat_pipe_write(&writer, expected.data(), 16, 1000), PLAT_OK);
    }
}

// Messages to write as one batch, pointing into `bodies`.
std::vector<plat_pipe_message> batch_of(const std::vector<std::vector<uint8_t>>& bodies) {
    std::vector<plat_pipe_message> batch;
    for (const auto& body : bodies) batch.push_back({body.data(), static_cast<uint32_t>(body.size())});
    return batch;
}

TEST_F(pipe_fixture, ABatchArrivesAsItsMessagesWholeAndInOrderAndOneEmptyMessageRefusesIt) {
    connect();
    std::vector<std::vector<uint8_t>> bodies;
    for (uint8_t i = 0; i < 40; ++i) bodies.push_back(pattern(i == 7 ? plat_pipe_chunk_bytes : 24u + i, i));
    const auto batch = batch_of(bodies);
    uint32_t written = 0;
    ASSERT_EQ(plat_pipe_write_many(&writer, batch.data(), 40, 1000, &written), PLAT_OK);
    EXPECT_EQ(written, 40u);
    const plat_pipe_message refused[] = {batch[0], {bodies[1].data(), 0}};
    EXPECT_EQ(plat_pipe_write_many(&writer, refused, 2, 1000, &written), PLAT_FAILED);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(drain(), bodies);
}

TEST_F(pipe_fixture, ABatchThatMeetsAFullPipeWritesWhatFitsWholeAndSaysHowMany) {
    for (const uint32_t timeout_ms : {0u, 30u}) {
        SCOPED_TRACE(timeout_ms);
        connect_small();
        const auto filler = pattern(plat_pipe_chunk_bytes, 5);
        std::size_t fillers = 0;
        ASSERT_EQ(fill(filler, 0, &fillers), PLAT_TIMED_OUT);
        // Room for one or two (a Windows pipe of this buffer holds only a couple), and a batch of more than that.
        std::vector<uint8_t> chunk;
        constexpr std::size_t taken = 1;
        ASSERT_EQ(next(&chunk), PLAT_OK);
        std::vector<std::vector<uint8_t>> bodies;
        for (uint8_t i = 0; i < 40; ++i)
            bodies.push_back(pattern(plat_pipe_chunk_bytes, static_cast<uint8_t>(100 + i)));
        const auto batch = batch_of(bodies);
        uint32_t written = 0;
        ASSERT_EQ(plat_pipe_write_many(&writer, batch.data(), 40, timeout_ms, &written), PLAT_TIMED_OUT);
        EXPECT_GT(written, 0u);
        EXPECT_LT(written, 40u);
        // Our buffers are ours again: the reader gets the rest of the fillers, then exactly what was written.
        for (auto& body : bodies) std::fill(body.begin(), body.end(), uint8_t{0xEE});
        const auto chunks = drain();
        ASSERT_EQ(chunks.size(), fillers - taken + written);
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const bool of_batch = i >= fillers - taken;
            const auto expected =
                of_batch ? pattern(plat_pipe_chunk_bytes, static_cast<uint8_t>(100 + i - (fillers - taken))) : filler;
            EXPECT_EQ(chunks[i], expected) << i;
        }
    }
}

TEST_F(pipe_fixture, TheSystemNamesThePeerProcess) {
    connect();
    uint32_t peer = 0;
    ASSERT_TRUE(plat_pipe_peer_process_id(&reader, &peer));
    EXPECT_EQ(peer, plat_process_id());
}

TEST_F(pipe_fixture, OperationsStartedOnAThreadThatEndedStillComplete) {
    // Under Wine, pending operations die with the thread that started them.
    name = unique_name("thread");
    ASSERT_EQ(plat_pipe_listener_create(&listener, name.c_str(), 1, 4096, PLAT_PIPE_INBOUND), PLAT_OK);
    std::thread([this] { ASSERT_EQ(plat_pipe_accept_start(&reader, &listener, nullptr), PLAT_PENDING); }).join();
    ASSERT_EQ(plat_pipe_open(&writer, name.c_str()), PLAT_OK);
    std::vector<uint8_t> chunk;
    for (int i = 0; i < 100 && plat_pipe_accept_poll(&reader) == PLAT_PENDING; ++i) {
        (void)ready(plat_pipe_reader_wait_handle(&reader), 50);
    }
    ASSERT_EQ(plat_pipe_accept_poll(&reader), PLAT_OK);
    std::thread([this] {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(plat_pipe_read(&reader, &data, &size), PLAT_PENDING);
    }).join();
    ASSERT_EQ(plat_pipe_write(&writer, "late", 4, 1000), PLAT_OK);
    ASSERT_EQ(next(&chunk), PLAT_OK);
    EXPECT_EQ(std::string(chunk.begin(), chunk.end()), "late");
}

TEST_F(pipe_fixture, ServedNamesAreFoundWithoutRegardToCaseAndListed) {
    name = unique_name("Listed");
    ASSERT_EQ(plat_pipe_listener_create(&listener, name.c_str(), 1, 4096, PLAT_PIPE_INBOUND), PLAT_OK);
    ASSERT_EQ(plat_pipe_accept_start(&reader, &listener, nullptr), PLAT_PENDING);
    std::string other_case = name;
    for (char& c : other_case) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(plat_pipe_exists(name.c_str()));
    EXPECT_TRUE(plat_pipe_exists(other_case.c_str()));
    EXPECT_FALSE(plat_pipe_exists((name + "-absent").c_str()));
    EXPECT_EQ(plat_pipe_wait_available(name.c_str(), 100), PLAT_OK);
    EXPECT_EQ(plat_pipe_wait_available((name + "-absent").c_str(), 100), PLAT_NOT_FOUND);
    ASSERT_EQ(plat_pipe_open(&writer, other_case.c_str()), PLAT_OK);
    accept();
    EXPECT_EQ(plat_pipe_write(&writer, "x", 1, 1000), PLAT_OK);

    std::vector<std::string> listed;
    const auto collect = [](const char* n, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(n);
        return true;
    };
    const plat_status status = plat_pipe_list(collect, &listed);
    if (status == PLAT_NOT_FOUND && plat_running_under_wine()) GTEST_SKIP() << "Wine cannot list \\\\.\\pipe\\*";
    ASSERT_EQ(status, PLAT_OK);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1);
}

TEST_F(pipe_fixture, ALongNameIsServedAndOpenedButNeverListedInAShortenedForm) {
    name = unique_name("long");
    name.resize(plat_pipe_name_max, 'n');
    ASSERT_EQ(plat_pipe_listener_create(&listener, name.c_str(), 1, 4096, PLAT_PIPE_INBOUND), PLAT_OK);
    ASSERT_EQ(plat_pipe_accept_start(&reader, &listener, nullptr), PLAT_PENDING);
    EXPECT_TRUE(plat_pipe_exists(name.c_str()));
    // A name that differs only past what an address can hold must not reach this listener.
    std::string sibling = name;
    sibling.back() = 'm';
    plat_pipe_writer stranger{};
    EXPECT_EQ(plat_pipe_open(&stranger, sibling.c_str()), PLAT_NOT_FOUND);
    ASSERT_EQ(plat_pipe_open(&writer, name.c_str()), PLAT_OK);
    accept();
    ASSERT_EQ(plat_pipe_write(&writer, "long", 4, 1000), PLAT_OK);
    std::vector<uint8_t> chunk;
    ASSERT_EQ(next(&chunk), PLAT_OK);

    std::string too_long = name + "x";
    plat_pipe_listener other{};
    EXPECT_EQ(plat_pipe_listener_create(&other, too_long.c_str(), 1, 4096, PLAT_PIPE_INBOUND), PLAT_FAILED);
    EXPECT_EQ(plat_pipe_open(&stranger, too_long.c_str()), PLAT_FAILED);

    const std::string start = name.substr(0, 40);
    std::vector<std::string> listed;
    const auto collect = [](const char* n, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(n);
        return true;
    };
    if (plat_pipe_list(collect, &listed) == PLAT_NOT_FOUND && plat_running_under_wine()) {
        GTEST_SKIP() << "Wine cannot list \\\\.\\pipe\\*";
    }
    for (const auto& n : listed) {
        if (n.compare(0, start.size(), start) == 0) {
            EXPECT_EQ(n, name);
        }
    }
}

TEST_F(pipe_fixture, OpeningANameNobodyServesFindsNothing) {
    EXPECT_EQ(plat_pipe_open(&writer, unique_name("absent").c_str()), PLAT_NOT_FOUND);
    EXPECT_FALSE(plat_pipe_writer_is_open(&writer));
    uint32_t size = 0;
    char reply[8];
    EXPECT_EQ(plat_pipe_call(unique_name("absent").c_str(), "q", 1, reply, sizeof reply, &size, 100), PLAT_NOT_FOUND);
}

TEST_F(pipe_fixture, ACallGetsOneReplyAndRefusesOneTooLong) {
    serve(4096, PLAT_PIPE_DUPLEX);
    for (const uint32_t capacity : {64u, 4u}) {
        SCOPED_TRACE(capacity);
        std::thread server([this] {
            for (int i = 0; i < 200 && plat_pipe_accept_poll(&reader) == PLAT_PENDING; ++i) {
                (void)ready(plat_pipe_reader_wait_handle(&reader), 25);
            }
            std::vector<uint8_t> request;
            ASSERT_EQ(next(&request), PLAT_OK);
            EXPECT_EQ(std::string(request.begin(), request.end()), "ping");
            EXPECT_EQ(plat_pipe_respond(&reader, "pong-pong", 9, 1000), PLAT_OK);
            // Let the caller take its reply before the end.
            std::vector<uint8_t> rest;
            EXPECT_EQ(next(&rest), PLAT_CLOSED);
            plat_pipe_reader_close(&reader);
            EXPECT_NE(plat_pipe_accept_start(&reader, &listener, nullptr), PLAT_FAILED);
        });
        char reply[64] = {};
        uint32_t size = 0;
        const plat_status status = plat_pipe_call(name.c_str(), "ping", 4, reply, capacity, &size, 2000);
        server.join();
        if (capacity < 9) {
            EXPECT_EQ(status, PLAT_FAILED);
        } else {
            ASSERT_EQ(status, PLAT_OK);
            EXPECT_EQ(std::string(reply, size), "pong-pong");
        }
    }
}

TEST_F(pipe_fixture, ACallWhoseServerTakesTheRequestButNeverAnswersGivesUpWithinItsTime) {
    serve(4096, PLAT_PIPE_DUPLEX);
    std::atomic<bool> returned{false};
    std::thread server([&] {
        for (int i = 0; i < 200 && plat_pipe_accept_poll(&reader) == PLAT_PENDING; ++i) {
            (void)ready(plat_pipe_reader_wait_handle(&reader), 25);
        }
        std::vector<uint8_t> request;
        ASSERT_EQ(next(&request), PLAT_OK);
        // Held open without an answer until the call has given up, or for far longer than its time if it never
        // does; then the end would release it.
        for (int i = 0; i < 1000 && !returned.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(returned.load()) << "the call waited for the server instead of its own time";
        plat_pipe_reader_close(&reader);
    });
    char reply[16];
    uint32_t size = 0;
    EXPECT_EQ(plat_pipe_call(name.c_str(), "ping", 4, reply, sizeof reply, &size, 200), PLAT_FAILED);
    returned.store(true);
    server.join();
}

TEST_F(pipe_fixture, AListenerServesItsNameAfterTheCallersTextHasGone) {
    std::string text = unique_name("copied");
    const std::string served = text;
    ASSERT_EQ(plat_pipe_listener_create(&listener, text.c_str(), 2, 4096, PLAT_PIPE_INBOUND), PLAT_OK);
    text.assign(text.size(), 'x');
    ASSERT_EQ(plat_pipe_accept_start(&reader, &listener, nullptr), PLAT_PENDING);
    ASSERT_EQ(plat_pipe_open(&writer, served.c_str()), PLAT_OK);
    accept();
    EXPECT_FALSE(plat_pipe_exists(text.c_str()));
}

// A server's readers share one readiness; it must come when there is work and go when there is none.
TEST(PipeGroup, IsReadyForWorkAndNotForAGoneWriterOrAClientNobodyAccepts) {
    const std::string name = unique_name("group");
    plat_wait_group group{};
    ASSERT_TRUE(plat_wait_group_create(&group));
    plat_pipe_listener listener{};
    plat_pipe_reader readers[2]{};
    plat_pipe_writer writers[3]{};
    ASSERT_EQ(plat_pipe_listener_create(&listener, name.c_str(), 2, 65536, PLAT_PIPE_INBOUND), PLAT_OK);
    for (auto& r : readers) ASSERT_EQ(plat_pipe_accept_start(&r, &listener, &group), PLAT_PENDING);
    const plat_wait_handle handle = plat_wait_group_wait_handle(&group);
    // Take the readiness until it is gone, as an owner's processing passes would.
    const auto settle = [&] {
        for (int i = 0; i < 10 && plat_wait_group_take(&group); ++i) {
        }
        return !ready(handle, 0);
    };
    const auto read_all = [&](plat_pipe_reader* r) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        plat_status status = PLAT_OK;
        int chunks = 0;
        while ((status = plat_pipe_read(r, &data, &size)) == PLAT_OK) ++chunks;
        return std::make_pair(status, chunks);
    };
    EXPECT_TRUE(settle());

    for (int client = 0; client < 2; ++client) {
        ASSERT_EQ(plat_pipe_open(&writers[client], name.c_str()), PLAT_OK);
        ASSERT_TRUE(ready(handle, 5000));
        plat_status accepted = PLAT_PENDING;
        for (int i = 0; i < 100 && accepted == PLAT_PENDING; ++i) {
            accepted = plat_pipe_accept_poll(&readers[client]);
            if (accepted == PLAT_PENDING) (void)ready(handle, 20);
        }
        ASSERT_EQ(accepted, PLAT_OK);
        EXPECT_EQ(read_all(&readers[client]).first, PLAT_PENDING);
    }
    EXPECT_TRUE(settle());

    ASSERT_EQ(plat_pipe_write(&writers[1], "data", 4, 1000), PLAT_OK);
    ASSERT_TRUE(ready(handle, 5000));
    (void)plat_wait_group_take(&group);
    auto [status, chunks] = read_all(&readers[1]);
    EXPECT_EQ(status, PLAT_PENDING);
    EXPECT_EQ(chunks, 1);
    EXPECT_TRUE(settle());

    // Every reader is busy: a third client must not make the group ready, or its owner would spin.
    const plat_status third = plat_pipe_open(&writers[2], name.c_str());
    EXPECT_TRUE(third == PLAT_OK || third == PLAT_BUSY);
    EXPECT_TRUE(settle());

    plat_pipe_writer_close(&writers[0]);
    ASSERT_TRUE(ready(handle, 5000));
    (void)plat_wait_group_take(&group);
    EXPECT_EQ(read_all(&readers[0]).first, PLAT_CLOSED);
    // A reader whose writer has gone has nothing more to give and must not keep the group ready.
    EXPECT_TRUE(settle());

    for (auto& w : writers) plat_pipe_writer_close(&w);
    for (auto& r : readers) plat_pipe_reader_close(&r);
    plat_pipe_listener_close(&listener);
    plat_wait_group_close(&group);
}

TEST(PipeHandles, ClosingEverythingReleasesEveryHandle) {
    const auto cycle = [] {
        const std::string name = unique_name("handles");
        plat_wait_group group{};
        ASSERT_TRUE(plat_wait_group_create(&group));
        plat_pipe_listener listener{};
        plat_pipe_reader grouped{};
        plat_pipe_reader own{};
        plat_pipe_writer writer{};
        ASSERT_EQ(plat_pipe_listener_create(&listener, name.c_str(), 2, 4096, PLAT_PIPE_INBOUND), PLAT_OK);
        ASSERT_EQ(plat_pipe_accept_start(&grouped, &listener, &group), PLAT_PENDING);
        ASSERT_EQ(plat_pipe_accept_start(&own, &listener, nullptr), PLAT_PENDING);
        ASSERT_EQ(plat_pipe_open(&writer, name.c_str()), PLAT_OK);
        ASSERT_EQ(plat_pipe_write(&writer, "x", 1, 1000), PLAT_OK);
        plat_pipe_writer_close(&writer);
        plat_pipe_reader_close(&own);
        plat_pipe_reader_close(&grouped);
        plat_pipe_listener_close(&listener);
        plat_wait_group_close(&group);
    };
    cycle(); // the system may keep what it set up on first use
    const uint32_t before = plat_open_handle_count();
    ASSERT_GT(before, 0u);
    for (int i = 0; i < 5; ++i) cycle();
    EXPECT_EQ(plat_open_handle_count(), before);
}

} // namespace
