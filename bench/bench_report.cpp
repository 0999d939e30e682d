/*
 * Turns one finished set of benchmark figures into a text table for people and a single-line JSON
 * object for programs. Both take their headline rows from headlines_of, so a row's name, value and
 * rounding agree between them; the details around those rows are formatted separately in each.
 * Everything here only formats values already measured, except bench_machine, which asks the
 * system for the processor and kernel description.
 */
#include "bench_report.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

// A zero denominator gives 0 rather than a division by zero, whose inf or nan JSON has no way to
// write. A ratio of 0 can therefore mean that nothing was measured under it.
double ratio(double over, double under) {
    return under > 0 ? over / under : 0;
}

// The headline figures, in the order and under the names of the report.
struct headline {
    const char* key;
    double value;
    // Text for the table only: nothing here compares the value with it, and the JSON leaves it
    // out.
    const char* target;
    // A printf pattern that must take exactly one double, because format() passes nothing else.
    const char* format;
};

// The wrapper lets the array be returned by value. Its size has to match the number of
// initialisers in headlines_of: a row left over would have null strings, which both outputs would
// then try to print.
struct headlines {
    headline rows[10];
};

headlines headlines_of(const bench_figures& f) {
    // Allocations are averaged over the one-device and the many-device loops together: 12
    // allocations in 1,000 + 4,000 samples give 0.0024. Four decimals show 1 in 100,000 as 0.0000;
    // the exact counts are in the JSON's raw part.
    const uint64_t streamed = f.library.samples + f.library_devices.samples;
    const double allocations = ratio(static_cast<double>(f.library.allocations + f.library_devices.allocations),
                                     static_cast<double>(streamed));
    // CPU figures are compared per sample, so scaling_ratio shows the extra cost of each sample
    // with more devices, not the larger total: 6 us against 4 us gives 1.50. The lost_samples row
    // adds reordered samples to the lost ones, so 3 lost and 2 reordered show as 5.
    return {{
        {"latency_ratio", ratio(f.library.latency_median_us, f.floor.latency_median_us), "<= 1.8", "%.2f"},
        {"cpu_ratio", ratio(f.library.cpu_us_per_sample, f.floor.cpu_us_per_sample), "<= 2.2", "%.2f"},
        {"scaling_ratio", ratio(f.library_devices.cpu_us_per_sample, f.library.cpu_us_per_sample), "<= 1.5", "%.2f"},
        {"lost_samples", static_cast<double>(f.lost + f.reordered), "0", "%.0f"},
        {"allocations_per_sample", allocations, "0", "%.4f"},
        {"device_bytes", static_cast<double>(f.device_bytes), "<= 2200000", "%.0f"},
        {"threads", static_cast<double>(f.threads), "0", "%.0f"},
        {"create_ms", f.create_ms, "<= 50", "%.1f"},
        {"reconnect_ms", f.reconnect_ms, "<= 50", "%.1f"},
        {"syscalls_per_sample", f.syscalls_per_sample, "<= 4", "%.2f"},
    }};
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

std::string bench_loop_line(const char* name, const bench_summary& s) {
    char text[240];
    // The casts make the argument match %llu whatever type the platform uses for 64-bit counts. A
    // name longer than 22 characters is not cut; it pushes the columns after it to the right.
    std::snprintf(text, sizeof text,
                  "  %-22s median %7.1f us (%6.1f after the wake)   p99 %7.1f us   cpu %6.2f us/sample (kernel %5.2f)"
                  "   (%llu samples)\n",
                  name, s.latency_median_us, s.processing_median_us, s.latency_p99_us, s.cpu_us_per_sample,
                  s.system_us_per_sample, static_cast<unsigned long long>(s.samples));
    return text;
}

namespace {

// Gives a complete object to embed as a value, without a trailing comma. The decimal point comes
// from snprintf and so from the numeric locale; the result is valid JSON only where that is a
// point, as in the default C locale.
std::string json_summary(const bench_summary& s) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "{\"latency_median_us\": %.1f, \"latency_p99_us\": %.1f, \"cpu_us_per_sample\": %.3f, "
                  "\"kernel_us_per_sample\": %.3f, \"wake_to_callback_median_us\": %.1f, \"samples\": %llu, "
                  "\"allocations\": %llu}",
                  s.latency_median_us, s.latency_p99_us, s.cpu_us_per_sample, s.system_us_per_sample,
                  s.processing_median_us, static_cast<unsigned long long>(s.samples),
                  static_cast<unsigned long long>(s.allocations));
    return text;
}

// Puts a backslash before quotes and backslashes and drops control characters instead of escaping
// them, so a tab in the text disappears.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // text would lose them.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out + "\"";
}

} // namespace

std::string bench_table(const bench_figures& f) {
    std::string out = "zorva_bench: " + f.machine + "; services endpoint: " + f.services + "\n\n";
    char line[160];
    std::snprintf(line, sizeof line, "  %-24s %14s   %s\n", "figure", "measured", "target");
    out += line;
    // The loop binds to a member of the returned temporary, which keeps the whole object alive
    // until the loop ends.
    for (const headline& h : headlines_of(f).rows) {
        std::snprintf(line, sizeof line, "  %-24s %14s   %s\n", h.key, format(h.format, h.value).c_str(), h.target);
        out += line;
    }
    std::snprintf(line, sizeof line, "  %-24s %14s   (no target)\n", "latency_ratio at p99",
                  format("%.2f", ratio(f.library.latency_p99_us, f.floor.latency_p99_us)).c_str());
    out += line;
    out += "\nmedians of " + std::to_string(f.repeats) + " repeats, 1,200 Hz, tracker's write to callback:\n";
    out += bench_loop_line("floor (poll and recv)", f.floor);
    out += bench_loop_line("library, 1 device", f.library);
    out += bench_loop_line(("library, " + std::to_string(f.devices) + " devices").c_str(), f.library_devices);
    std::snprintf(line, sizeof line,
                  "unpaced run: %llu samples on each of 4 streams in %.2f s, %llu lost, %llu reordered (%llu written "
                  "before it left out)\n",
                  static_cast<unsigned long long>(f.burst_samples), static_cast<double>(f.burst_elapsed_us) / 1e6,
                  static_cast<unsigned long long>(f.lost), static_cast<unsigned long long>(f.reordered),
                  static_cast<unsigned long long>(f.burst_earlier));
    out += line;
    std::snprintf(line, sizeof line,
                  "device bytes held %llu (peak %llu); create worst %.1f ms, reconnect worst %.1f ms\n",
                  static_cast<unsigned long long>(f.device_bytes), static_cast<unsigned long long>(f.device_peak_bytes),
                  f.create_worst_ms, f.reconnect_worst_ms);
    out += line;
    // The table mentions this only when there is something to report, while the JSON carries
    // blocks_left even at 0.
    if (f.blocks_left != 0)
        out += "blocks not returned after the context was destroyed: " + std::to_string(f.blocks_left) + "\n";
    out += format("ran %.1f s\n", f.seconds);
    return out;
}

std::string bench_json(const bench_figures& f) {
    const headlines h = headlines_of(f);
    std::string out = "{";
    // Each row can end in a comma because "p99" follows them all. Values go in unquoted, as
    // numbers: "latency_ratio": 1.52.
    for (const headline& row : h.rows) out += quoted(row.key) + ": " + format(row.format, row.value) + ", ";
    out += "\"p99\": {\"latency_ratio\": " + format("%.2f", ratio(f.library.latency_p99_us, f.floor.latency_p99_us)) +
           "}, ";
    out += "\"raw\": {\"machine\": " + quoted(f.machine) + ", \"services_endpoint\": " + quoted(f.services) +
           ", \"repeats\": " + std::to_string(f.repeats) + ", \"devices\": " + std::to_string(f.devices) +
           ", \"floor\": " + json_summary(f.floor) + ", \"library\": " + json_summary(f.library) +
           ", \"library_devices\": " + json_summary(f.library_devices) +
           ", \"burst_samples_per_stream\": " + std::to_string(f.burst_samples) +
           ", \"burst_earlier_left_out\": " + std::to_string(f.burst_earlier) +
           ", \"burst_lost\": " + std::to_string(f.lost) + ", \"burst_reordered\": " + std::to_string(f.reordered) +
           ", \"burst_seconds\": " + format("%.3f", static_cast<double>(f.burst_elapsed_us) / 1e6) +
           ", \"device_peak_bytes\": " + std::to_string(f.device_peak_bytes) +
           ", \"blocks_left\": " + std::to_string(f.blocks_left) +
           ", \"create_worst_ms\": " + format("%.1f", f.create_worst_ms) +
           ", \"reconnect_worst_ms\": " + format("%.1f", f.reconnect_worst_ms) +
           ", \"seconds\": " + format("%.1f", f.seconds) + "}}\n";
    return out;
}

std::string bench_machine() {
    std::string model = "unknown processor";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        // With position 0, rfind tests only whether the line starts with this text. The file
        // repeats the entry for each processor, so the first one is enough; if there is none, the
        // default name stays.
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the space after it.
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname system{};
    // If uname fails the kernel part is empty and the description ends after "processors, ".
    const std::string kernel = uname(&system) == 0 ? std::string(system.sysname) + " " + system.release : "";
    return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " processors, " + kernel;
}
