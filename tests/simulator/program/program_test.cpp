/*
 * Runs the simulator program as a child process and checks its exit status, its output and what it
 * serves while alive. run_program blocks until the program ends, so tests that need it running
 * start it through std::async, poll until it can be reached, and take the result from the future
 * afterwards. Such runs end by themselves through --seconds, while the command test ends its run
 * by letting the input run out. File and pipe names carry the process id, so that test processes
 * running side by side do not collide.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tracker/raw_client.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "support/loopback.h"

namespace {

struct run_result {
    // Compare it only with 0: the encoding of other values differs between systems.
    int status; // as std::system gives it: 0 for a program that exited 0, on every system
    std::string output;
};

// The program, which the build puts beside this one.
std::string program_path() {
    char self[1024];
    // The return value serves as the length of the path, so the string does not depend on a
    // terminator.
    const std::string path(self, plat_executable_path(self, sizeof self));
    // Keeps the directory with its separator, so /a/b/tests becomes /a/b/ plus the program's name.
    // Without a separator npos + 1 wraps to 0 and the name stands alone.
    return path.substr(0, path.find_last_of("/\\") + 1) + SIM_PROGRAM;
}

// Runs the program to its end with both of its output streams in one file of this test's own.
run_result run_program(const std::string& arguments) {
    // A plain counter, so calls must not overlap; a test with a run in the background makes no
    // other call meanwhile.
    static int runs = 0;
    const std::string output_file =
        "sim_program_test-" + std::to_string(plat_process_id()) + "-" + std::to_string(runs++) + ".txt";
    // The shell reads this line, so arguments may themselves contain a redirection such as "<
    // file". 2>&1 has to come after the output file, or the error stream would go to the old
    // standard output.
    const std::string command = program_path() + " " + arguments + " > " + output_file + " 2>&1";
    run_result result{std::system(command.c_str()), {}};
    std::ifstream in(output_file);
    std::stringstream text;
    text << in.rdbuf();
    result.output = text.str();
    // Windows does not remove a file that is still open here.
    in.close();
    std::remove(output_file.c_str());
    return result;
}

std::string first_line(const std::string& text) {
    // Stopping at either character gives the same line for both kinds of line ending. Text without
    // a line break is returned whole.
    return text.substr(0, text.find_first_of("\r\n"));
}

TEST(SimulatorProgram, HelpDocumentsEveryOptionAndExitsZero) {
    const run_result help = run_program("--help");
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 can match only at the very start, so 0 means the output begins with
    // this text.
    EXPECT_EQ(help.output.rfind("usage: zorva_simulator", 0), 0u) << help.output;
    for (const char* option :
         {"--address", "--no-tcp", "--pipe", "--services", "--no-services", "--rate", "--clock-offset-us", "--protocol",
          "--realm", "--realm-key", "--seconds", "--stamp-at-send", "--commands"}) {
        // The spaces around the option make it match as a whole word: --realm is not satisfied by
        // the line for --realm-key.
        EXPECT_NE(help.output.find(std::string("  ") + option + " "), std::string::npos) << option;
    }
}

TEST(SimulatorProgram, ABadCommandLineIsRefusedBeforeAnythingIsServed) {
    // Covers an unknown option, a missing value, values that are malformed or out of range, and
    // options that exclude each other. A rate of 0 is refused here although the command "rate 0"
    // is accepted at run time, and 1201 is one above the highest rate that the command test sets.
    const struct {
        const char* arguments;
        const char* named; // what the complaint must mention
    } cases[] = {
        {"--bogus", "--bogus"},
        {"--seconds", "--seconds"},
        {"--rate 0", "--rate"},
        {"--rate 12x", "--rate"},
        {"--rate 1201", "--rate"},
        {"--address 10.1.2.3", "--address"},
        {"--address 127.0.0.256", "--address"},
        {"--protocol 0x10009", "--protocol"},
        {"--clock-offset-us 1e6", "--clock-offset-us"},
        {"--no-tcp --no-services", "--no-tcp"},
        {"--commands --seconds 2", "--commands"},
    };
    for (const auto& c : cases) {
        const run_result refused = run_program(c.arguments);
        EXPECT_NE(refused.status, 0) << c.arguments;
        EXPECT_NE(refused.output.find(c.named), std::string::npos) << c.arguments << ": " << refused.output;
        // A serving program announces itself on its first line, so its absence there shows that
        // the refusal came first.
        EXPECT_NE(first_line(refused.output).rfind("listening on", 0), 0u) << c.arguments;
    }
}

TEST(SimulatorProgram, ServesWhatItAnnouncesForItsTimeAndThenExitsZero) {
    const std::string tag = "simprog-test-" + std::to_string(plat_process_id());
    const std::string tracker_pipe = "ZORVA-" + tag;
    // A pipe left by something else would make the polling below succeed before the program is up.
    ASSERT_FALSE(plat_pipe_exists(tracker_pipe.c_str()));
    auto run = std::async(std::launch::async, [&] {
        return run_program("--address 127.0.93.7 --pipe " + tag + " --services " + tag +
                           " --rate 90 --clock-offset-us -5000 --protocol 0x10006 --realm 3 --realm-key k "
                           "--seconds 2");
    });
    bool served = false;
    // 150 looks with 10 ms between them take about 1.5 s, less than the 2 s for which the program
    // serves.
    for (int i = 0; i < 150 && !served; ++i) {
        served = plat_pipe_exists(tracker_pipe.c_str());
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const run_result result = run.get();
    EXPECT_TRUE(served) << "discovery lists the tracker by this pipe";
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(first_line(result.output),
              "listening on vek-tcp://127.0.93.7, zorva-ztp://" + tag + ", zorva-onsp://" + tag);
    EXPECT_FALSE(plat_pipe_exists(tracker_pipe.c_str())) << "nothing is left served after the exit";
}

TEST(SimulatorProgram, AnswersEveryCommandLineAndStopsAtTheEndOfItsInput) {
    const std::string input_file = "sim_program_test-" + std::to_string(plat_process_id()) + "-commands.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program reads it. The first four commands are valid and the last four are
    // not, and a bad one must not end the run.
    std::ofstream(input_file) << "rate 0\nemit 3\nrate 1200\ndrop\nrate 1201\nemit 0\ndrop now\nfly\n";
    const run_result result = run_program("--address 127.0.93.8 --no-services --commands < " + input_file);
    std::remove(input_file.c_str());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output,
              "listening on vek-tcp://127.0.93.8\n"
              "ok\nok\nok\nok\n"
              "error: bad command: rate 1201\n"
              "error: bad command: emit 0\n"
              "error: bad command: drop now\n"
              "error: unknown command fly\n"
              "stopped\n");
}

// Applications keep their clocks in step with the tracker's through the datagram port beside its TCP one; a
// tracker served without it fails every exchange.
TEST(SimulatorProgram, AnswersClockExchangesBesideItsTcpTracker) {
    // Wine answers a datagram from 127.0.0.1 whatever the socket was bound to, so there only that address works.
    const std::string address = plat_running_under_wine() ? "127.0.0.1" : fresh_loopback_address();
    const std::string url = "vek-tcp://" + address;
    // Five seconds is far more than the exchange may take, so a reply that ignored the offset
    // would fall below the expected window.
    constexpr int64_t clock_offset_us = 5000000;
    // The lambda may capture locals by reference because the future's destructor waits for the
    // run, even when an assertion leaves the test early.
    auto run = std::async(std::launch::async, [&] {
        return run_program("--address " + address + " --no-services --clock-offset-us " +
                           std::to_string(clock_offset_us) + " --seconds 3");
    });
    raw_client tracker;
    bool served = false;
    for (int i = 0; i < 150 && !served; ++i) {
        served = tracker.connect(url) == TRANSPORT_ERROR_NO_ERROR;
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    raw_client clock;
    // The message is evaluated only on failure; it then waits for the program to end and shows
    // what it printed.
    ASSERT_TRUE(served) << run.get().output;
    ASSERT_EQ(clock.connect(url, TRANSPORT_CHANNEL_TRACKER_TIMESYNC), TRANSPORT_ERROR_NO_ERROR);

    uint8_t request[ztp_timesync_bytes];
    (void)ztp_build_timesync_request(1, request);
    bytes reply;
    // The two readings enclose the exchange, so the tracker's time less the offset must lie
    // between them. With 1000000 before and 1000400 after, the reply has to fall within 6000000 to
    // 6000400. This relies on both processes reading the same clock.
    const int64_t before_us = sim_tracker_pc_clock_us();
    ASSERT_TRUE(clock.send_bytes(bytes(request, request + sizeof request)) && clock.next_chunk(&reply, 1000));
    const int64_t after_us = sim_tracker_pc_clock_us();
    ztp_timesync_reply parsed{};
    ASSERT_EQ(ztp_parse_timesync_reply(reply, &parsed), ZTP_TIMESYNC_OK);
    EXPECT_EQ(parsed.kind, ZTP_TIMESYNC_SUCCESS);
    EXPECT_EQ(parsed.sequence, 1u);
    const auto tracker_us = static_cast<int64_t>(ztp_timesync_tracker_time_us(parsed));
    EXPECT_GE(tracker_us, before_us + clock_offset_us);
    EXPECT_LE(tracker_us, after_us + clock_offset_us);

    clock.disconnect();
    tracker.disconnect();
    const run_result result = run.get();
    EXPECT_EQ(result.status, 0) << result.output;
}

} // namespace
