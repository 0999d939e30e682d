#include "context/api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "context/log_sink.h"
#include "context/text.h"
#include "context/tls_slot.h"

namespace {
constexpr int api_log_stack_bytes = 256;
constexpr int code_name_bytes = 64;

void* default_malloc(void* /*ctx*/, uint64_t size) {
    return std::malloc(size);
}
void default_free(void* /*ctx*/, void* pointer) {
    std::free(pointer);
}
void log_discard(void* /*log_context*/, uint32_t /*level*/, const char* /*text*/) {}

// The report names an unlisted code from a buffer of its own, so that the text a thread got earlier from the
// per-thread buffer stays as it was.
uint32_t log_error_report(zorva_api_t* api, const code_family& family, uint32_t code, uint32_t level, const char* file,
                          const char* function, int32_t line) {
    if (code == 0) return 0;
    char unlisted[code_name_bytes];
    const code_entry* entry = code_find(family, code);
    if (entry == nullptr) {
        std::snprintf(unlisted, sizeof unlisted, family.undefined_format, code);
        unlisted[sizeof unlisted - 1] = '\0';
    }
    api_log(api, level, "%s(%i): error \"%s\" (%08x) in function \"%s\"", text_base_name(file), line,
            entry != nullptr ? entry->name : unlisted, code, function != nullptr ? function : "");
    return code;
}
} // namespace

zorva_error_t api_create(zorva_api_t** out, const custom_alloc* allocator, const custom_log* log) {
    *out = nullptr;
    const custom_alloc in_force =
        allocator != nullptr ? *allocator : custom_alloc{nullptr, default_malloc, default_free};
    void* block = in_force.malloc_func(in_force.ctx, sizeof(zorva_api_t));
    if (block == nullptr) return ZORVA_ERROR_ALLOCATION_FAILED;
    auto* api = new (block) zorva_api_t{};
    api->allocator = in_force;
    api->log = log != nullptr ? *log : custom_log{nullptr, log_discard};
    api->sif = sif_context_create(0, 0, 0, api->sif_storage, sizeof api->sif_storage);
    if (api->sif == nullptr) {
        in_force.free_func(in_force.ctx, api);
        return ZORVA_ERROR_INTERNAL;
    }
    if (!tls_slot_alloc(&api->callback_mark_slot)) {
        sif_context_destroy(api->sif);
        in_force.free_func(in_force.ctx, api);
        return ZORVA_ERROR_INTERNAL;
    }
    *out = api;
    return ZORVA_ERROR_NO_ERROR;
}

void api_destroy(zorva_api_t* api) {
    sif_context_destroy(api->sif);
    tls_slot_free(api->callback_mark_slot);
    const custom_alloc allocator = api->allocator;
    allocator.free_func(allocator.ctx, api);
}

void* api_alloc(const zorva_api_t* api, uint64_t size) {
    return api->allocator.malloc_func(api->allocator.ctx, size);
}

void* api_alloc_zeroed(const zorva_api_t* api, uint64_t size) {
    void* block = api_alloc(api, size);
    if (block != nullptr) std::memset(block, 0, size);
    return block;
}

void api_free(const zorva_api_t* api, void* pointer) {
    if (pointer != nullptr) api->allocator.free_func(api->allocator.ctx, pointer);
}

void api_log(zorva_api_t* api, uint32_t level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    api_log_v(api, level, format, arguments);
    va_end(arguments);
}

void api_log_v(zorva_api_t* api, uint32_t level, const char* format, va_list arguments) {
    if (api == nullptr || format == nullptr) return;
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length >= api_log_stack_bytes - 1) {
        auto* text = static_cast<char*>(api_alloc(api, static_cast<uint64_t>(length) + 1));
        if (text != nullptr) {
            std::vsnprintf(text, static_cast<std::size_t>(length) + 1, format, arguments);
            api->log.log_func(api->log.log_context, level, text);
            api_free(api, text);
            return;
        }
    }
    char text[api_log_stack_bytes];
    text[0] = '\0';
    std::vsnprintf(text, sizeof text, format, arguments);
    api->log.log_func(api->log.log_context, level, text);
}

uint32_t api_log_error(zorva_api_t* api, uint32_t code, uint32_t level, const char* file, const char* function,
                       int32_t line) {
    return log_error_report(api, zorva_error_family, code, level, file, function, line);
}

uint32_t device_log_error(zorva_api_t* api, uint32_t code, uint32_t level, const char* file, const char* function,
                          int32_t line) {
    return log_error_report(api, device_error_family, code, level, file, function, line);
}

uint32_t device_log_error_on_api(zorva_api_t* api, uint32_t code, const char* file, const char* function,
                                 int32_t line) {
    return device_log_error(api, code, LOG_LEVEL_ERROR, file, function, line);
}

void api_discovery_log_func(zorva_api_t* api, uint32_t level, const char* text) {
    if (api == nullptr) return;
    const uint32_t shown = level <= LOG_LEVEL_DEBUG   ? LOG_LEVEL_DEBUG
                           : level == LOG_LEVEL_TRACE ? LOG_LEVEL_TRACE
                                                      : LOG_LEVEL_ERROR;
    api->log.log_func(api->log.log_context, shown, text);
}

bool api_callback_in_progress(const zorva_api_t* api) {
    return api != nullptr && tls_slot_get(api->callback_mark_slot) != nullptr;
}

bool api_callback_mark_set(zorva_api_t* api) {
    return tls_slot_set(api->callback_mark_slot, api);
}

void callback_guard_release(zorva_api_t* api) {
    (void)tls_slot_set(api->callback_mark_slot, nullptr);
}
