// Discovery against real pipes and sockets: tracker and service pipes that the test serves, a query pipe that it
// answers with scripted replies, and listeners where the TCP probe looks. The query pipe's name and the probe's
// port are the system's own, so these tests hold a lock on them.

#include <zorva/zorva.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "context/api.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "support/log_recorder.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr const char* query_pipe = "ZOVazarozIDEZ";
constexpr const char* localhost_url = "vek-tcp://127.0.0.1";
constexpr const char* fixed_host_url = "vek-tcp://127.0.0.2";

// Pipe names are shared by the whole system, so the process id keeps parallel test runs apart and
// the counter keeps calls within one run apart: process 1234 gets disc1234-q1-0, then
// disc1234-q2-1.
std::string unique(const char* what) {
    static std::atomic<int> counter{0};
    return "disc" + std::to_string(plat_process_id()) + "-" + what + "-" + std::to_string(counter++);
}

bool wait_ready(plat_wait_handle handle, uint32_t timeout_ms) {
    uint32_t index = 0;
    return plat_wait_any(&handle, 1, timeout_ms, &index) == PLAT_WAIT_SIGNALLED;
}

// Both conditions are needed: outside Wine, PLAT_NOT_FOUND is no reason to skip, so a listing that
// breaks there still fails the tests that rest on it.
bool listing_unavailable() {
    const auto ignore = [](const char*, void*) { return true; };
    return plat_pipe_list(ignore, nullptr) == PLAT_NOT_FOUND && plat_running_under_wine();
}
// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave only the helper, and the test body would go on.
#define SKIP_WITHOUT_LISTING() \
    if (listing_unavailable()) GTEST_SKIP() << "Wine cannot list \\\\.\\pipe\\*, on which this case rests"

// The query pipe's reply: the mark, a count and that many 512-byte name fields.
bytes query_reply(uint32_t mark, uint32_t count, const std::vector<std::string>& names) {
    // Both words go out low byte first, so mark 1 begins the reply with 01 00 00 00. The count is
    // not checked against the names, which lets a test build a reply that lies: count 2 with one
    // name gives 8 + 512 = 520 bytes where 1032 are announced.
    bytes reply;
    for (const uint32_t word : {mark, count}) {
        for (int shift = 0; shift < 32; shift += 8) reply.push_back(static_cast<uint8_t>(word >> shift));
    }
    for (const auto& name : names) {
        // The zero fill supplies the terminator and the padding. The copy has no bound of its own,
        // so a name must stay within 512 bytes, and within 511 to leave a NUL.
        bytes field(512, 0);
        std::copy(name.begin(), name.end(), field.begin());
        reply.insert(reply.end(), field.begin(), field.end());
    }
    return reply;
}

// A name that a tracker or a service announces by serving it.
class served_pipe {
public:
    // Starts an accept without waiting for a client; one that is still pending counts as success,
    // since only PLAT_FAILED is refused. Both structures are cleared first, so the destructor has
    // initialised members to close even when the listener cannot be created.
    explicit served_pipe(std::string name) : name_(std::move(name)) {
        plat_pipe_listener_clear(&listener_);
        plat_pipe_reader_clear(&reader_);
        ok_ = plat_pipe_listener_create(&listener_, name_.c_str(), 1, 4096, PLAT_PIPE_INBOUND) == PLAT_OK &&
              plat_pipe_accept_start(&reader_, &listener_, nullptr) != PLAT_FAILED;
    }
    ~served_pipe() {
        plat_pipe_reader_close(&reader_);
        plat_pipe_listener_close(&listener_);
    }
    served_pipe(const served_pipe&) = delete;
    served_pipe& operator=(const served_pipe&) = delete;
    bool ok() const { return ok_; }

private:
    std::string name_;
    plat_pipe_listener listener_;
    plat_pipe_reader reader_;
    bool ok_ = false;
};

// Serves the query pipe on a thread of its own, answering every client with the same reply.
class query_service {
public:
    explicit query_service(bytes reply) : reply_(std::move(reply)) {
        plat_pipe_listener_clear(&listener_);
        if (plat_pipe_listener_create(&listener_, query_pipe, 1, 4096, PLAT_PIPE_DUPLEX) != PLAT_OK) return;
        // The name exists once the first instance listens; the thread starts only after that.
        plat_pipe_reader_clear(&reader_);
        if (plat_pipe_accept_start(&reader_, &listener_, nullptr) == PLAT_FAILED) return;
        ok_ = true;
        // Started last, when every member is built and the first accept is under way, since run
        // uses them from its first step. From here on the reader belongs to the thread until the
        // destructor has joined it.
        thread_ = std::thread([this] { run(); });
    }
    ~query_service() {
        // The order matters: the flag ends the loops in run and next, the join waits for the
        // thread to leave, and only then are the reader and the listener closed, because the
        // thread uses both.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        plat_pipe_reader_close(&reader_);
        plat_pipe_listener_close(&listener_);
    }
    query_service(const query_service&) = delete;
    query_service& operator=(const query_service&) = delete;

    bool ok() const { return ok_; }
    int calls() const { return calls_; }
    std::vector<bytes> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // The next chunk, or nothing once the client has gone or a second has passed.
    bool next(bytes* chunk) {
        // 50 slices of at most 20 ms make up the second. The wait is cut up so that stop_ is
        // looked at between slices; a wait that ends early uses up its slice too.
        for (int slice = 0; slice < 50 && !stop_; ++slice) {
            const uint8_t* data = nullptr;
            uint32_t size = 0;
            const plat_status status = plat_pipe_read(&reader_, &data, &size);
            if (status == PLAT_OK) {
                chunk->assign(data, data + size);
                return true;
            }
            if (status != PLAT_PENDING) return false;
            (void)wait_ready(plat_pipe_reader_wait_handle(&reader_), 20);
        }
        return false;
    }

    // Serves one client at a time on the single reader: wait for a connect, take one request,
    // answer it, drain until the client leaves, count the call, then close and accept the next. A
    // client that sends nothing gets no reply but is still counted.
    void run() {
        while (!stop_) {
            if (plat_pipe_accept_poll(&reader_) != PLAT_OK) {
                (void)wait_ready(plat_pipe_reader_wait_handle(&reader_), 20);
                continue;
            }
            bytes request;
            if (next(&request)) {
                {
                    // Recorded before the reply goes out, so a test whose discovery call has had
                    // its answer finds the request in requests().
                    std::lock_guard lock(mutex_);
                    requests_.push_back(request);
                }
                (void)plat_pipe_respond(&reader_, reply_.data(), static_cast<uint32_t>(reply_.size()), 1000);
                // The caller takes its reply before it goes; only then may this end close.
                bytes rest;
                while (next(&rest)) {
                }
            }
            // Counted only after the drain, so the number can lag behind a discovery call that has
            // already returned; a test that compares it has to poll.
            ++calls_;
            plat_pipe_reader_close(&reader_);
            if (plat_pipe_accept_start(&reader_, &listener_, nullptr) == PLAT_FAILED) return;
        }
    }

    bytes reply_;
    plat_pipe_listener listener_;
    plat_pipe_reader reader_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> calls_{0};
    // Guards requests_, which the thread fills and the test reads; mutable so that the const
    // getter can lock it. The flag and the counter are atomics and need no lock.
    mutable std::mutex mutex_;
    std::vector<bytes> requests_;
    std::thread thread_;
};

// A tracker's listening socket: the system completes connects to it without its help.
class tcp_tracker {
public:
    explicit tcp_tracker(const char* host) {
        plat_socket_clear(&socket_);
        // Fails when the address and port are already taken. There is no accept anywhere in this
        // class: a completed connect is enough for the probe to report the host.
        ok_ = plat_socket_listen(&socket_, PLAT_SOCKET_STREAM, host, "4455") == PLAT_OK;
    }
    ~tcp_tracker() { plat_socket_close(&socket_); }
    tcp_tracker(const tcp_tracker&) = delete;
    tcp_tracker& operator=(const tcp_tracker&) = delete;
    bool ok() const { return ok_; }

private:
    plat_socket socket_;
    bool ok_ = false;
};

// What the application's receiver saw.
struct received {
    zorva_api_t* api = nullptr;
    std::vector<std::string> urls;
    int unmarked = 0;         // URLs delivered while the API would have let the receiver in
    bool try_reentry = false; // call into the API from the receiver
    std::vector<zorva_error_t> reentries;

    // The user pointer brings the object back into this static function. With try_reentry each URL
    // appends exactly three results in a fixed order: calibration parse, destroy, clock. The tests
    // rely on that and look for the results of URL i at 3 * i, 3 * i + 1 and 3 * i + 2, so a call
    // added here changes their arithmetic.
    static void receive(const char* url, void* user) {
        auto* self = static_cast<received*>(user);
        self->urls.emplace_back(url);
        if (!api_callback_in_progress(self->api)) ++self->unmarked;
        if (self->try_reentry) {
            const uint8_t blob[8] = {}; // the table at offset 0, without points
            const auto ignore = [](const zorva_calibration_point_data_t*, void*) {};
            self->reentries.push_back(zorva_calibration_parse(self->api, blob, sizeof blob, ignore, nullptr));
            self->reentries.push_back(zorva_api_destroy(self->api));
            int64_t now = 0;
            self->reentries.push_back(zorva_system_clock(self->api, &now));
        }
    }
    std::size_t count(const std::string& url) const { return std::count(urls.begin(), urls.end(), url); }
    // The received URLs that are among `known`, in their order.
    std::vector<std::string> among(const std::vector<std::string>& known) const {
        // Leaves out URLs from real trackers or services on the machine, so comparisons hold
        // whatever else is running. Delivery order and duplicates are kept: received a, x, b with
        // known b, a gives a, b.
        std::vector<std::string> found;
        for (const auto& url : urls) {
            if (std::find(known.begin(), known.end(), url) != known.end()) found.push_back(url);
        }
        return found;
    }
};

// Gives each test its own API, recorder and receiver. The teardown checks hold for every test:
// each URL came with the callback mark set, no mark was left behind, and the context can be
// destroyed. A test must therefore leave api alive.
struct discovery : ::testing::Test {
    void SetUp() override {
        const custom_log log = recorder.callback();
        ASSERT_EQ(zorva_api_create(&api, nullptr, &log), ZORVA_ERROR_NO_ERROR);
        seen.api = api;
    }
    void TearDown() override {
        EXPECT_EQ(seen.unmarked, 0) << "every URL reaches the receiver as a callback of the API";
        EXPECT_FALSE(api_callback_in_progress(api));
        EXPECT_EQ(zorva_api_destroy(api), ZORVA_ERROR_NO_ERROR);
    }
    zorva_error_t enumerate(uint32_t mask) {
        return zorva_enumerate_local_device_urls_ex(api, received::receive, &seen, mask);
    }
    std::size_t lines_at(uint32_t level, const std::string& fragment) const {
        std::size_t n = 0;
        for (const auto& line : recorder.lines()) {
            n += line.level == level && line.text.find(fragment) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    log_recorder recorder;
    zorva_api_t* api = nullptr;
    received seen;
};

TEST_F(discovery, RefusesItsArgumentsWithALineExceptForANullContext) {
    EXPECT_EQ(zorva_enumerate_local_device_urls_ex(nullptr, received::receive, &seen, ZORVA_DISCOVERY_DEFAULT),
              ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_enumerate_local_device_urls(nullptr, received::receive, &seen), ZORVA_ERROR_INVALID_PARAMETER);
    // Without a context there is no log to write to, so these two refusals show only in their
    // results.
    EXPECT_EQ(recorder.count(), 0u);
    struct refusal {
        const char* what;
        zorva_url_receiver_t receiver;
        uint32_t mask;
        bool plain;
    } cases[] = {
        {"no receiver", nullptr, ZORVA_DISCOVERY_DEFAULT, false},
        {"no receiver for the plain form", nullptr, 0, true},
        {"an empty mask", received::receive, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.clear();
        // The plain form takes no mask, so that case's 0 goes unused. Both forms are expected to
        // log under the name of the _ex function.
        const zorva_error_t result = c.plain ? zorva_enumerate_local_device_urls(api, c.receiver, &seen)
                                             : zorva_enumerate_local_device_urls_ex(api, c.receiver, &seen, c.mask);
        EXPECT_EQ(result, ZORVA_ERROR_INVALID_PARAMETER);
        ASSERT_EQ(recorder.count(), 1u);
        EXPECT_EQ(lines_at(0, "zorva.cpp("), 1u);
        EXPECT_EQ(lines_at(0,
                           "error \"ZORVA_ERROR_INVALID_PARAMETER\" (00000008) in function "
                           "\"zorva_enumerate_local_device_urls_ex\""),
                  1u);
    }
    EXPECT_TRUE(seen.urls.empty());
}

// Feeds discovery one scripted reply at a time. Another mark, or a reply too big for the buffer,
// counts as no names and no error; a reply whose count, length or names do not fit together fails
// the call and yields no query pipe URL at all.
TEST_F(discovery, TakesOnlyWellFormedQueryReplies) {
    const std::string first = unique("q1");
    const std::string second = unique("q2");
    // The scheme takes 12 characters, which leaves 243 for the name: 12 + 243 = 255. A later case
    // adds one more n, and the URL of 256 characters is refused.
    const std::string longest(255 - std::strlen("zorva-ztp://"), 'n'); // the URL just below 256 characters
    const std::vector<std::string> full(7, "seven");
    bytes two = query_reply(1, 2, {first, second});
    bytes cut = two;
    cut.pop_back();
    bytes unterminated = query_reply(1, 1, {});
    // The reply starts as the 8 bytes of mark and count, and the resize adds a field of 512 u's.
    // Length and count then agree, so the missing NUL is the only thing wrong.
    unterminated.resize(8 + 512, 'u');
    // In the last two cases 0x00800000 * 512 is 2^32 and wraps to 0, which fits the bare 8-byte
    // reply, and 0x00800001 * 512 wraps to 512, which fits one of 520 bytes. A length check done
    // in 32 bits would accept both. Seven names take 8 + 7 * 512 = 3592 bytes, eight take 4104.
    struct reply_case {
        const char* what;
        bytes reply;
        zorva_error_t result;
        std::vector<std::string> urls;
    } cases[] = {
        {"two names", two, ZORVA_ERROR_NO_ERROR, {"zorva-ztp://" + first, "zorva-ztp://" + second}},
        {"no names", query_reply(1, 0, {}), ZORVA_ERROR_NO_ERROR, {}},
        {"seven names, as many as fit", query_reply(1, 7, full), ZORVA_ERROR_NO_ERROR,
         std::vector<std::string>(7, "zorva-ztp://seven")},
        {"the longest name", query_reply(1, 1, {longest}), ZORVA_ERROR_NO_ERROR, {"zorva-ztp://" + longest}},
        {"another mark", query_reply(0, 2, {first, second}), ZORVA_ERROR_NO_ERROR, {}},
        {"more than the reply buffer holds",
         query_reply(1, 8, std::vector<std::string>(8, "eight")),
         ZORVA_ERROR_NO_ERROR,
         {}},
        {"one byte short", cut, ZORVA_ERROR_INTERNAL, {}},
        {"a name one too long", query_reply(1, 1, {longest + "n"}), ZORVA_ERROR_INTERNAL, {}},
        {"a name without its NUL", unterminated, ZORVA_ERROR_INTERNAL, {}},
        {"a count of 8 over seven names", query_reply(1, 8, full), ZORVA_ERROR_INTERNAL, {}},
        {"a negative count", query_reply(1, 0xFFFFFFFF, {}), ZORVA_ERROR_INTERNAL, {}},
        // 512 times these counts wraps 32 bits to the size of the reply.
        {"a count that wraps to no names", query_reply(1, 0x00800000, {}), ZORVA_ERROR_INTERNAL, {}},
        {"a count that wraps to one name", query_reply(1, 0x00800001, {first}), ZORVA_ERROR_INTERNAL, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.clear();
        seen.urls.clear();
        // Each case has its own service, gone at the end of the turn, which frees the one pipe
        // name for the next reply.
        const query_service service(c.reply);
        ASSERT_TRUE(service.ok());
        EXPECT_EQ(enumerate(ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST), c.result);
        std::vector<std::string> legacy;
        // The same mask also probes the fixed host, and services are listed as well, so the
        // machine may add URLs of its own; only those with the query pipe's scheme are compared.
        std::copy_if(seen.urls.begin(), seen.urls.end(), std::back_inserter(legacy),
                     [](const std::string& url) { return url.rfind("zorva-ztp://", 0) == 0; });
        EXPECT_EQ(legacy, c.urls);
        // One request of exactly four bytes, the value 1 with its low byte first; a repeated or
        // longer query fails here.
        EXPECT_EQ(service.requests(), std::vector<bytes>{bytes({1, 0, 0, 0})});
        if (c.result == ZORVA_ERROR_NO_ERROR) {
            EXPECT_EQ(recorder.count(), 0u);
        } else {
            // The source, then the loop that ran it, at debug level; then the export at error level.
            const auto lines = recorder.lines();
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[0].level, 3u);
            EXPECT_EQ(lines[0].text.rfind("discovery_pipes.cpp(", 0), 0u) << lines[0].text;
            EXPECT_NE(lines[0].text.find("): error \"DISCOVERY_ERROR_INTERNAL\" (00000001) in function "
                                         "\"enumerate_ZOVazarozIDEZ_urls\""),
                      std::string::npos)
                << lines[0].text;
            EXPECT_EQ(lines[1].level, 3u);
            EXPECT_EQ(lines[1].text.rfind("discovery.cpp(", 0), 0u) << lines[1].text;
            EXPECT_NE(lines[1].text.find("in function \"discovery_enumerate_devices\""), std::string::npos)
                << lines[1].text;
            EXPECT_EQ(lines[2].level, 0u);
            EXPECT_NE(lines[2].text.find("error \"ZORVA_ERROR_INTERNAL\" (00000001) in function "
                                         "\"zorva_enumerate_local_device_urls_ex\""),
                      std::string::npos)
                << lines[2].text;
        }
    }
}

// Runs every mask against the same query service and listeners, so a missing URL means that the
// mask left its source out, not that there was nothing to find. The combined masks also fix the
// order: query pipe, localhost, fixed host.
TEST_F(discovery, TheMaskChoosesTheQueryPipeAndTheProbedHosts) {
    const std::string named = unique("mask");
    const std::string named_url = "zorva-ztp://" + named;
    const query_service service(query_reply(1, 1, {named}));
    const tcp_tracker local("127.0.0.1");
    const tcp_tracker fixed("127.0.0.2");
    ASSERT_TRUE(service.ok());
    ASSERT_TRUE(local.ok()) << "another program holds 127.0.0.1:4455";
    ASSERT_TRUE(fixed.ok()) << "another program holds 127.0.0.2:4455";
    struct mask_case {
        uint32_t mask;
        std::vector<std::string> urls; // in the order of the sources
    } cases[] = {
        {ZORVA_DISCOVERY_LOCALHOST_TCP, {localhost_url}},
        {ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST, {named_url, fixed_host_url}},
        {ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST | ZORVA_DISCOVERY_LOCALHOST_TCP,
         {named_url, localhost_url, fixed_host_url}},
        {ZORVA_DISCOVERY_PREFIXED_PIPES, {}},
        {ZORVA_DISCOVERY_DEFAULT, {localhost_url}},
        {0x10, {}}, // no source of its own, yet a mask
        {0xFFFFFFFF, {named_url, localhost_url, fixed_host_url}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
        seen.urls.clear();
        const int calls_before = service.calls();
        ASSERT_EQ(enumerate(c.mask), ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(seen.among({named_url, localhost_url, fixed_host_url}), c.urls);
        // Without the query pipe's bit the count is compared at once; with it the poll allows up
        // to 100 times 10 ms, which also keeps a late count from being charged to the next mask.
        const bool queried = (c.mask & ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST) != 0;
        // A call that went unanswered is counted by the service once it notices the client gone.
        for (int i = 0; i < 100 && service.calls() == calls_before && queried; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(service.calls() - calls_before, queried ? 1 : 0);
    }
    // The plain form is the default mask.
    seen.urls.clear();
    const int calls_before = service.calls();
    ASSERT_EQ(zorva_enumerate_local_device_urls(api, received::receive, &seen), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(seen.among({named_url, localhost_url, fixed_host_url}), std::vector<std::string>{localhost_url});
    EXPECT_EQ(service.calls(), calls_before);
    EXPECT_EQ(recorder.count(), 0u);
}

// The reply announces 1032 bytes and brings 520, so the query pipe fails. The localhost listener
// is there to be found, so its missing URL shows that discovery stopped before the probe.
TEST_F(discovery, AFailingSourceEndsTheDiscovery) {
    const std::string named = unique("late");
    const query_service service(query_reply(1, 2, {named})); // says two, holds one
    const tcp_tracker local("127.0.0.1");
    ASSERT_TRUE(service.ok());
    ASSERT_TRUE(local.ok()) << "another program holds 127.0.0.1:4455";
    EXPECT_EQ(enumerate(ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST | ZORVA_DISCOVERY_LOCALHOST_TCP),
              ZORVA_ERROR_INTERNAL);
    EXPECT_EQ(seen.count(localhost_url), 0u) << "the probe comes after the query pipe";
    EXPECT_EQ(seen.count("zorva-ztp://" + named), 0u) << "nothing is taken from a malformed reply";
}

// The named tracker and the localhost listener give at least two deliveries, and the receiver
// calls into the API during each. Parse and destroy must be refused while the callback lasts; the
// clock must answer.
TEST_F(discovery, TheReceiverCannotReenterTheApi) {
    const query_service service(query_reply(1, 1, {unique("reentry")}));
    const tcp_tracker local("127.0.0.1");
    ASSERT_TRUE(service.ok());
    ASSERT_TRUE(local.ok()) << "another program holds 127.0.0.1:4455";
    seen.try_reentry = true;
    ASSERT_EQ(enumerate(ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST | ZORVA_DISCOVERY_LOCALHOST_TCP),
              ZORVA_ERROR_NO_ERROR);
    ASSERT_GE(seen.urls.size(), 2u);
    // Checked before the loop, which indexes by threes: two URLs need six results, at 0 to 5.
    ASSERT_EQ(seen.reentries.size(), 3 * seen.urls.size());
    for (std::size_t i = 0; i < seen.urls.size(); ++i) {
        SCOPED_TRACE(seen.urls[i]);
        EXPECT_EQ(seen.reentries[3 * i], ZORVA_ERROR_CALLBACK_IN_PROGRESS);
        EXPECT_EQ(seen.reentries[3 * i + 1], ZORVA_ERROR_CALLBACK_IN_PROGRESS);
        EXPECT_EQ(seen.reentries[3 * i + 2], ZORVA_ERROR_NO_ERROR) << "the clock may be read from anywhere";
    }
    // Once discovery has returned, the thread is no longer inside a callback.
    const uint8_t blob[8] = {}; // the table at offset 0, without points
    const auto ignore = [](const zorva_calibration_point_data_t*, void*) {};
    // The same bytes that were refused inside the receiver parse now, so the refusal came from the
    // callback mark and not from the data.
    EXPECT_EQ(zorva_calibration_parse(api, blob, sizeof blob, ignore, nullptr), ZORVA_ERROR_NO_ERROR);
}

// Discovery marks its own deliveries as callbacks, so here two marks nest. The end of the inner
// one must leave the outer one standing; the check after the block then shows that the guard
// clears its own.
TEST_F(discovery, RunInsideACallbackItLeavesThatCallbackMarked) {
    const query_service service(query_reply(1, 1, {unique("nested")}));
    ASSERT_TRUE(service.ok());
    {
        // As when the application discovers from inside one of its stream callbacks.
        const callback_guard delivering(api);
        ASSERT_EQ(enumerate(ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST), ZORVA_ERROR_NO_ERROR);
        EXPECT_FALSE(seen.urls.empty());
        // ASSERT keeps the destroy below from running without the mark, when it could take away
        // the context that TearDown still uses.
        ASSERT_TRUE(api_callback_in_progress(api)) << "discovery ended the outer callback's mark";
        EXPECT_EQ(zorva_api_destroy(api), ZORVA_ERROR_CALLBACK_IN_PROGRESS);
    }
    EXPECT_FALSE(api_callback_in_progress(api));
}

// -- What rests on listing the pipes, which Wine cannot do.

TEST_F(discovery, PipesAreListedByTheirPrefixesAndAServiceHidesItsTracker) {
    SKIP_WITHOUT_LISTING();
    const std::string both = unique("both");
    const std::string tracker = unique("tracker");
    const std::string lower = unique("lower");
    const std::string service_only = unique("service");
    const std::string lower_service = unique("lowerservice");
    const std::string stranger = unique("stranger");
    // Covers a tracker together with its service, each of them alone, both prefixes in lower case,
    // and two names that must not match: one whose prefix has an extra X before the hyphen, and
    // one with no prefix.
    const served_pipe pipes[] = {
        served_pipe("ZORVA-" + both),
        served_pipe("ZORVACLP-" + both),
        served_pipe("ZORVA-" + tracker),
        served_pipe("zorva-" + lower),
        served_pipe("ZORVACLP-" + service_only),
        served_pipe("zorvaclp-" + lower_service),
        served_pipe("ZORVAX-" + stranger),
        served_pipe(stranger),
    };
    for (const auto& pipe : pipes) ASSERT_TRUE(pipe.ok());

    ASSERT_EQ(zorva_enumerate_local_device_urls(api, received::receive, &seen), ZORVA_ERROR_NO_ERROR);
    const std::vector<std::string> ours = {
        "zorva-ztp://" + both,  "zorva-clp://" + both,         "zorva-ztp://" + tracker,
        "zorva-ztp://" + lower, "zorva-clp://" + service_only, "zorva-clp://" + lower_service,
    };
    const auto found = seen.among(ours);
    EXPECT_EQ(seen.count("zorva-clp://" + both), 1u);
    EXPECT_EQ(seen.count("zorva-ztp://" + both), 0u) << "a tracker that a service offers is listed through it";
    for (const auto& url : {"zorva-ztp://" + tracker, "zorva-ztp://" + lower, "zorva-clp://" + service_only,
                            "zorva-clp://" + lower_service}) {
        EXPECT_EQ(seen.count(url), 1u) << url;
    }
    for (const auto& url : seen.urls) EXPECT_EQ(url.find(stranger), std::string::npos) << url;
    // The services come last, after every source.
    const auto first_service =
        std::find_if(found.begin(), found.end(), [](const std::string& u) { return u.rfind("zorva-clp://", 0) == 0; });
    // From the first service on, every URL must be a service: ztp, clp, clp passes and clp, ztp
    // fails. With no service at all the range would be empty and pass, which is why the counts
    // above matter.
    EXPECT_TRUE(
        std::all_of(first_service, found.end(), [](const std::string& u) { return u.rfind("zorva-clp://", 0) == 0; }));

    // Without the pipes' bit only the services are listed.
    seen.urls.clear();
    ASSERT_EQ(enumerate(ZORVA_DISCOVERY_LOCALHOST_TCP), ZORVA_ERROR_NO_ERROR);
    auto services = seen.among(ours);
    std::sort(services.begin(), services.end());
    std::vector<std::string> want = {"zorva-clp://" + both, "zorva-clp://" + service_only,
                                     "zorva-clp://" + lower_service};
    // Both sides are sorted, so the check does not depend on the order in which the system lists
    // the pipes.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(services, want);
    EXPECT_EQ(recorder.count(), 0u);
}

// The offered tracker is named by the query pipe alone and has no tracker pipe, so its absence
// shows that the hiding covers this source too. The other name comes in the same reply but has no
// service, and stays.
TEST_F(discovery, AServiceHidesATrackerThatTheQueryPipeNames) {
    SKIP_WITHOUT_LISTING();
    const std::string offered = unique("offered");
    const std::string alone = unique("alone");
    const served_pipe service_pipe("ZORVACLP-" + offered);
    ASSERT_TRUE(service_pipe.ok());
    const query_service service(query_reply(1, 2, {offered, alone}));
    ASSERT_TRUE(service.ok());
    ASSERT_EQ(enumerate(ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(seen.among({"zorva-ztp://" + offered, "zorva-ztp://" + alone, "zorva-clp://" + offered}),
              (std::vector<std::string>{"zorva-ztp://" + alone, "zorva-clp://" + offered}));
}

// The prefixed pipes come first and deliver the tracker; the query pipe then fails on a count that
// wraps to the size of its reply without names. The URL already delivered is not taken back, and
// the services, which come after every source, are not reached.
TEST_F(discovery, WhatWasFoundBeforeAFailureStaysFoundAndTheServicesAreNotListed) {
    SKIP_WITHOUT_LISTING();
    const std::string tracker = unique("early");
    const std::string offered = unique("unlisted");
    const served_pipe tracker_pipe("ZORVA-" + tracker);
    const served_pipe service_pipe("ZORVACLP-" + offered);
    ASSERT_TRUE(tracker_pipe.ok());
    ASSERT_TRUE(service_pipe.ok());
    const query_service service(query_reply(1, 0x00800000, {}));
    ASSERT_TRUE(service.ok());
    EXPECT_EQ(enumerate(ZORVA_DISCOVERY_PREFIXED_PIPES | ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST),
              ZORVA_ERROR_INTERNAL);
    EXPECT_EQ(seen.count("zorva-ztp://" + tracker), 1u);
    EXPECT_EQ(seen.count("zorva-clp://" + offered), 0u);
}

// Mask 0x10 selects no source, so what arrives comes from the services listing alone, and that
// listing has to set the callback mark itself.
TEST_F(discovery, TheServicesListingRunsAsACallbackToo) {
    SKIP_WITHOUT_LISTING();
    const std::string offered = unique("marked");
    const served_pipe service_pipe("ZORVACLP-" + offered);
    ASSERT_TRUE(service_pipe.ok());
    seen.try_reentry = true;
    ASSERT_EQ(enumerate(0x10), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(seen.count("zorva-clp://" + offered), 1u);
    // Other services on the machine may come first, so the position is looked up; the ASSERT above
    // makes sure that the search finds it. A URL at position 2 has its results at 6, 7 and 8.
    const auto at = static_cast<std::size_t>(std::find(seen.urls.begin(), seen.urls.end(), "zorva-clp://" + offered) -
                                             seen.urls.begin());
    EXPECT_EQ(seen.reentries[3 * at], ZORVA_ERROR_CALLBACK_IN_PROGRESS);
    EXPECT_EQ(seen.reentries[3 * at + 1], ZORVA_ERROR_CALLBACK_IN_PROGRESS);
}

} // namespace
