#pragma once
// Reports of how clients use a service, for an embedder that counts them. The embedded service has no sink.

#include <cstdint>

struct usage_statistics_sink_t {
    void* user;
    void (*client_connected)(void* user, uint64_t key, const char* device_url, const char* process_name);
    void (*client_disconnected)(void* user, uint64_t key);
    void (*report)(void* user, uint64_t key, const char* name, const char* value);
};

enum usage_subscription_kind : uint32_t {
    USAGE_KIND_PROPERTY = 0,
    USAGE_KIND_STREAM = 1,
    USAGE_KIND_CUSTOM_STREAM = 2,
    USAGE_KIND_COMPOUND_STREAM = 3,
};

// The sink's key for a client: its handle with the halves exchanged.
[[nodiscard]] constexpr uint64_t usage_key(uint64_t handle) {
    return (handle << 32) | (handle >> 32);
}
[[nodiscard]] const char* usage_field_of_use_name(uint32_t field_of_use);

// Each does nothing unless the sink has all three functions.
void usage_report_client_connected(const usage_statistics_sink_t* sink, uint64_t command_handle, const char* device_url,
                                   int32_t field_of_use, const char* process_name);
void usage_report_client_disconnected(const usage_statistics_sink_t* sink, uint64_t handle);
void usage_report_subscription(const usage_statistics_sink_t* sink, uint64_t handle, uint32_t kind, uint32_t id,
                               bool subscribed);
void usage_report_command(const usage_statistics_sink_t* sink, uint64_t handle, uint32_t command_id);
