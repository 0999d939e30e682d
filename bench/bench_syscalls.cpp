/*
 * Counts system calls by running this same program twice under strace, with fewer and with more
 * samples, and comparing the totals. bench_syscalls_per_sample is the parent's side; each
 * counted_run starts a copy whose option leads it to bench_calls_run, and takes the total from
 * strace's summary file. The sender must be serving at the address throughout, since the copies
 * connect to it and start none.
 */
#include "bench_syscalls.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench_library.h"

namespace {

std::string self_path() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
}

// Runs `arguments` and waits for it; its exit status, or -1 when it could not run or was killed.
int run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        // 127 is the shell's status for a command not found; counted_run reads it as a missing
        // strace.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The "calls" column of the summary's total line.
bool total_calls(const std::string& summary, uint64_t* calls) {
    std::ifstream in(summary);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.size() >= 4 && w.back() == "total") {
            *calls = std::strtoull(w[3].c_str(), nullptr, 10);
            return true;
        }
    }
    return false;
}

bool counted_run(const std::string& address, uint32_t samples, uint64_t* calls, std::string& error) {
    char summary[] = "/tmp/zorva_bench_calls_XXXXXX";
    // mkstemp makes the name unique; strace opens the file by name, so the descriptor can go at
    // once.
    const int fd = mkstemp(summary);
    if (fd < 0) {
        error = "cannot make a file for strace's summary";
        return false;
    }
    close(fd);
    const int status = run(
        {"strace", "-c", "-f", "-o", summary, "--", self_path(), bench_calls_option, address, std::to_string(samples)});
    // strace exits with the status of the program it ran, so a copy that failed is caught here and
    // its count never used.
    const bool read = status == 0 && total_calls(summary, calls);
    std::remove(summary);
    if (status == 127)
        error = "strace is not installed (scripts/setup.sh installs it)";
    else if (!read)
        error = "the counted run under strace failed (exit " + std::to_string(status) + ")";
    return read;
}

} // namespace

bool bench_syscalls_per_sample(const std::string& address, uint32_t fewer, uint32_t more, double* per_sample,
                               std::string& error) {
    uint64_t few_calls = 0;
    uint64_t more_calls = 0;
    // With 240 and 1440 samples, 3000 and 6600 calls give 3600 / 1200 = 3 per sample. `fewer` must
    // be below `more`, as their unsigned difference is the divisor.
    if (!counted_run(address, fewer, &few_calls, error) || !counted_run(address, more, &more_calls, error)) {
        return false;
    }
    *per_sample = more_calls > few_calls ? static_cast<double>(more_calls - few_calls) / (more - fewer) : 0;
    return true;
}

int bench_calls_run(const std::string& address, uint32_t samples) {
    bench_library library;
    std::string error;
    int64_t create_us = 0;
    bench_round round;
    // Both copies use the same 24 warm-up samples, so their calls cancel in the difference.
    const bool ran = bench_library_open(library, error) &&
                     bench_library_add_device(library, "vek-tcp://" + address, &create_us, error) &&
                     bench_library_round(library, 1, 24, samples, round, error);
    bench_library_close(library);
    if (!ran) std::fprintf(stderr, "zorva_bench %s: %s\n", bench_calls_option, error.c_str());
    return ran ? 0 : 1;
}
