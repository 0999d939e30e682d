/*
 * Runs the simulator as a child process and talks to it over two pipes, one line per command and
 * one per answer. bench_sender_start forks it and takes its first line as the sign whether it
 * serves; post then writes commands, and settle reads back as many answers as `unanswered` counts.
 * Bytes read past a line wait in `pending`, so answers have to be read through next_line. A
 * started sender needs bench_sender_stop, or the child and both descriptors stay.
 */
#include "bench_sender.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "bench_clock.h"

namespace {

constexpr int address_attempts = 8;
constexpr uint32_t start_timeout_ms = 5000;

// readlink writes no terminating zero, so the length it returns bounds the path.
// "/opt/b/zorva_bench" gives "/opt/b/zorva_simulator".
std::string program_path() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "zorva_simulator";
    const std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1) + "zorva_simulator";
}

// Away from 127.0.0.x, which the tests' fixed ports use, and drawn afresh each time.
std::string fresh_address() {
    static std::mt19937 draw{std::random_device{}()};
    // Parts run from 1 to 254, so the second is never 0 and 127.0.x.y cannot come up.
    std::uniform_int_distribution<int> part(1, 254);
    return "127." + std::to_string(part(draw)) + "." + std::to_string(part(draw)) + "." + std::to_string(part(draw));
}

bool spawn(bench_sender& sender, const std::vector<std::string>& arguments) {
    int to_child[2];
    int from_child[2];
    // Close-on-exec keeps the child from holding its own copy of the command pipe's write end;
    // with one it would never see the end of its input.
    if (pipe2(to_child, O_CLOEXEC) != 0) return false;
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        close(to_child[0]), close(to_child[1]);
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(to_child[0], STDIN_FILENO);
        dup2(from_child[1], STDOUT_FILENO);
        dup2(from_child[1], STDERR_FILENO); // its complaints come in place of the line it serves with
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(to_child[0]);
    // With the child's write end still open here, read would never report the end of its output.
    close(from_child[1]);
    if (pid < 0) {
        close(to_child[1]), close(from_child[0]);
        return false;
    }
    sender.pid = pid;
    sender.commands = to_child[1];
    sender.answers = from_child[0];
    sender.pending.clear();
    sender.unanswered = 0;
    return true;
}

// The next line the program writes, within the time; false at its end or when the time runs out.
bool next_line(bench_sender& sender, std::string& line, uint32_t timeout_ms) {
    const int64_t deadline_us = bench_clock_us() + int64_t{timeout_ms} * 1000;
    for (;;) {
        const std::size_t end = sender.pending.find('\n');
        if (end != std::string::npos) {
            line = sender.pending.substr(0, end);
            sender.pending.erase(0, end + 1);
            return true;
        }
        const int64_t left_us = deadline_us - bench_clock_us();
        if (left_us <= 0) return false;
        pollfd p{sender.answers, POLLIN, 0};
        // Rounded up to whole milliseconds: 400 us left gives 1, where truncation would give 0 and
        // end the wait before the deadline.
        const int ready = poll(&p, 1, static_cast<int>((left_us + 999) / 1000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[512];
        const ssize_t got = read(sender.answers, buffer, sizeof buffer);
        if (got <= 0) return false;
        sender.pending.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

bool bench_sender_start(bench_sender& sender, std::string& error) {
    sender.own_services = true;
    // A failed pipe or fork ends the attempts at once; a child that does not serve is stopped and
    // another address tried. own_services carries over, so after a clash over the services the
    // later attempts run with --no-services.
    for (int attempt = 0; attempt < address_attempts; ++attempt) {
        sender.address = fresh_address();
        std::vector<std::string> arguments = {program_path(),    "--address", sender.address, "--clock-offset-us", "0",
                                              "--stamp-at-send", "--rate",    "1200",         "--commands"};
        if (!sender.own_services) arguments.push_back("--no-services");
        if (!spawn(sender, arguments)) {
            error = std::string("cannot start the simulator: ") + std::strerror(errno);
            return false;
        }
        std::string line;
        const bool answered = next_line(sender, line, start_timeout_ms);
        if (answered && line.rfind("listening on", 0) == 0) return true;
        bench_sender_stop(sender);
        error = program_path() + " did not serve on " + sender.address + ": " + (answered ? line : "no answer");
        // Another process serves the endpoint already; the devices then find that one.
        if (line.find("cannot serve zorva-onsp://") != std::string::npos) sender.own_services = false;
    }
    return false;
}

void bench_sender_stop(bench_sender& sender) {
    if (sender.commands >= 0) close(sender.commands);
    if (sender.answers >= 0) close(sender.answers);
    sender.commands = sender.answers = -1;
    // A pid of -1 would make waitpid take any child of this process, hence the test.
    if (sender.pid > 0) {
        int status = 0;
        // Its input's end stops it; a sender that hangs is not left behind.
        for (int i = 0; i < 200 && waitpid(sender.pid, &status, WNOHANG) == 0; ++i) usleep(10000);
        // The loop polls for about 2 s (200 times 10 ms). If it reaped the child, waitpid gives -1
        // here and no signal goes to a pid that may be in use again.
        if (waitpid(sender.pid, &status, WNOHANG) == 0) {
            kill(sender.pid, SIGKILL);
            waitpid(sender.pid, &status, 0);
        }
    }
    sender.pid = -1;
}

std::string bench_sender_url(const bench_sender& sender) {
    return "vek-tcp://" + sender.address;
}

bool bench_sender_post(bench_sender& sender, const std::string& command) {
    const std::string line = command + "\n";
    if (write(sender.commands, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    ++sender.unanswered;
    return true;
}

bool bench_sender_settle(bench_sender& sender, uint32_t timeout_ms) {
    bool all_ok = true;
    std::string line;
    // Reads on after an answer other than "ok", so that no stale answer is taken for a later
    // command's. The time applies to each answer: three commands with 5000 ms can take 15 s.
    while (sender.unanswered > 0) {
        if (!next_line(sender, line, timeout_ms)) return false;
        --sender.unanswered;
        all_ok = all_ok && line == "ok";
    }
    return all_ok;
}

bool bench_sender_run(bench_sender& sender, const std::string& command) {
    return bench_sender_post(sender, command) && bench_sender_settle(sender, start_timeout_ms);
}
