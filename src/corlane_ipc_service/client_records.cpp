#include "corlane_ipc_service/client_records.h"

#include <cstring>

#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/ring_buffer.h"
#include "corlane_ipc_service/server.h"
#include "platform/process.h"

namespace {

constexpr uint64_t image_path_chars = 260;

// The texts of one record kind; the formats take the client id.
struct record_texts {
    const char* missing_out;
    const char* bad_id;
    const char* no_memory;      // size, then id
    const char* no_accumulator; // id, then the codec's reason
};

constexpr record_texts command_texts{
    "Invalid parameter (client), failed to create command client for client %d",
    "Invalid parameter (client_id), failed to create command client for client %d",
    "Failed to allocate command client ( size : %d ) for client %d",
    "Failed to create CLP accumulator for command client %d (reason : %s)",
};
constexpr record_texts subscription_texts{
    "Invalid parameter (client), failed to create subscription client for client %d",
    "Invalid parameter (client_id), failed to create subscription client for client %d",
    "Failed to allocate subscription client ( size : %d ) for client %d",
    nullptr,
};
constexpr record_texts timesync_texts{
    "Invalid parameter (client), failed to create timesync client for client %d",
    "Invalid parameter (client_id), failed to create timesync client for client %d",
    "Failed to allocate timesync client ( size : %d ) for client %d",
    "Failed to create CLP accumulator for timesync client %d (reason : %s)",
};

// Checks, allocates and zeroes a record of T, reporting the kind's failures.
template <typename T>
uint32_t allocate_record(server_t* server, int32_t client_id, T** out, const record_texts& texts) {
    if (server == nullptr) {
        return CLIS_ERROR_INVALID_PARAMETER;
    }
    const clis_log_sink* sink = &server->log;
    if (out == nullptr) {
        CLIS_LOG(sink, LOG_LEVEL_ERROR, server->command_url, texts.missing_out, client_id);
        return CLIS_ERROR_INVALID_PARAMETER;
    }
    if (client_id < 0) {
        CLIS_LOG(sink, LOG_LEVEL_ERROR, server->command_url, texts.bad_id, client_id);
        return CLIS_ERROR_INVALID_PARAMETER;
    }
    *out = nullptr;
    auto* record = static_cast<T*>(server->alloc.malloc_func(server->alloc.ctx, sizeof(T)));
    if (record == nullptr) {
        CLIS_LOG(sink, LOG_LEVEL_ERROR, server->command_url, texts.no_memory, static_cast<int>(sizeof(T)), client_id);
        return CLIS_ERROR_ALLOCATION_FAILED;
    }
    std::memset(static_cast<void*>(record), 0, sizeof(T));
    record->client_id = client_id;
    *out = record;
    return CLIS_ERROR_NO_ERROR;
}

// Sets up a record's receive buffer; on failure the record is freed and *out cleared.
template <typename T>
uint32_t attach_accumulator(server_t* server, T** out, const record_texts& texts) {
    T* record = *out;
    record->accumulator_sink = clis_structured_sink(&server->log, "clp");
    const clp_error result = clp_accumulator_create(&record->accumulator, &server->alloc);
    if (result != CLP_ERROR_NO_ERROR) {
        CLIS_LOG(&server->log, LOG_LEVEL_ERROR, server->command_url, texts.no_accumulator, record->client_id,
                 clp_error_string(result));
        server->alloc.free_func(server->alloc.ctx, record);
        *out = nullptr;
        return CLIS_ERROR_INTERNAL;
    }
    return CLIS_ERROR_NO_ERROR;
}

template <typename T>
void free_record(server_t* server, T* record) {
    if (server != nullptr && record != nullptr) {
        server->alloc.free_func(server->alloc.ctx, record);
    }
}

} // namespace

uint32_t command_client_create(server_t* server, int32_t client_id, uint32_t process_id, command_client_t** out) {
    const uint32_t result = allocate_record(server, client_id, out, command_texts);
    if (result != CLIS_ERROR_NO_ERROR) {
        return result;
    }
    (*out)->process_id = process_id;
    (*out)->paired_subscription_handle = clis_no_client;
    return attach_accumulator(server, out, command_texts);
}

void command_client_destroy(server_t* server, command_client_t* client) {
    if (client != nullptr) {
        (void)clp_accumulator_destroy(&client->accumulator);
        free_record(server, client);
    }
}

uint32_t subscription_client_create(server_t* server, int32_t client_id, subscription_client_t** out) {
    const uint32_t result = allocate_record(server, client_id, out, subscription_texts);
    if (result == CLIS_ERROR_NO_ERROR) {
        (*out)->paired_command_handle = clis_no_client;
    }
    return result;
}

void subscription_client_destroy(server_t* server, subscription_client_t* client) {
    free_record(server, client);
}

uint32_t timesync_client_create(server_t* server, int32_t client_id, timesync_client_t** out) {
    const uint32_t result = allocate_record(server, client_id, out, timesync_texts);
    return result == CLIS_ERROR_NO_ERROR ? attach_accumulator(server, out, timesync_texts) : result;
}

void timesync_client_destroy(server_t* server, timesync_client_t* client) {
    if (client != nullptr) {
        (void)clp_accumulator_destroy(&client->accumulator);
        free_record(server, client);
    }
}

uint64_t client_process_image_name(uint32_t process_id, char* buffer, uint64_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    buffer[0] = '\0';
    char path[image_path_chars * 4] = {};
    if (size < image_path_chars || !plat_process_image_path(process_id, path, sizeof path)) {
        return 0;
    }
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '\\' || *at == '/') {
            name = at + 1;
        }
    }
    const char* dot = std::strrchr(name, '.');
    const uint64_t length = dot != nullptr ? static_cast<uint64_t>(dot - name) : std::strlen(name);
    const uint64_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, name, kept);
    buffer[kept] = '\0';
    return kept;
}
