#pragma once
// Discovery of the device URLs that can be reached from this machine. Each source looks in one place and hands
// what it finds, one URL at a time, to a filter that keeps back a legacy tracker that a local corlane service
// already offers, and passes the rest to the application's receiver on the calling thread.

#include <zorva/zorva.h>

#include <cstdint>

#include "context/api.h"
#include "context/log_sink.h"

enum discovery_error : uint32_t {
    DISCOVERY_ERROR_NO_ERROR = 0,
    DISCOVERY_ERROR_INTERNAL = 1,
};

// What travels with every URL found.
struct discovery_filter {
    zorva_api_t* api;
    log_sink sink; // the API's structured sink under the source tag "OCL"
    zorva_url_receiver_t receiver;
    void* user;
    uint32_t source_mask;
};

[[nodiscard]] discovery_filter discovery_filter_make(zorva_api_t* api, zorva_url_receiver_t receiver, void* user,
                                                     uint32_t source_mask);

// Where discovery's own lines go: the API's discovery log function, which shows them at debug level.
struct discovery_logger {
    void* context;
    void (*fn)(void* context, uint32_t level, const char* text);
};

[[nodiscard]] discovery_logger discovery_logger_make(zorva_api_t* api);

// Formats into 256 bytes, cutting longer text to 255 characters.
void discovery_log(const discovery_logger* logger, uint32_t level, const char* format, ...) ZORVA_PRINTF_LIKE(3, 4);
// The error line "file(line): error "NAME" (code) in function "function"" at error level; returns `code`, and
// for 0 writes nothing.
uint32_t discovery_report_error(const discovery_logger* logger, uint32_t code, const char* file, const char* function,
                                int32_t line);
#define DISCOVERY_REPORT(logger, code) discovery_report_error((logger), (code), __FILE__, __func__, __LINE__)

// Runs the sources that `source_mask` enables, in the order prefixed pipes, query pipe, TCP probe, and stops at
// the first that fails. The calling thread runs as a callback of the API meanwhile, so that the receiver cannot
// re-enter it.
[[nodiscard]] discovery_error discovery_enumerate_devices(zorva_api_t* api, discovery_filter* filter,
                                                          uint32_t source_mask);

// The sources. A place that holds nothing is no failure; a name that makes too long a URL, a listing that breaks
// off or a malformed answer is.
[[nodiscard]] discovery_error enumerate_ZORVAprefixed_pipe_urls(const discovery_logger* logger,
                                                                discovery_filter* filter);
[[nodiscard]] discovery_error enumerate_ZOVazarozIDEZ_urls(const discovery_logger* logger, discovery_filter* filter);
[[nodiscard]] discovery_error enumerate_local_tcp_urls(const discovery_logger* logger, discovery_filter* filter,
                                                       uint32_t source_mask);

// Passes `url` to the application unless it is a "zorva-ztp://" URL of a tracker that a corlane service offers.
void discovery_url_filter(const char* url, discovery_filter* filter);
