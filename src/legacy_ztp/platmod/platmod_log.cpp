#include "legacy_ztp/platmod/platmod_log.h"

#include <cstdio>

#include "context/api.h"
#include "context/codes.h"
#include "context/result_codes.h"
#include "context/text.h"
#include "legacy_ztp/platmod/platmod.h"
#include "legacy_ztp/platmod/platmod_instance.h"

namespace {

constexpr code_entry platmod_entries[] = {
    {PLATMOD_ERROR_NO_ERROR, "PLATMOD_ERROR_NO_ERROR", nullptr},
    {PLATMOD_ERROR_INTERNAL, "PLATMOD_ERROR_INTERNAL", nullptr},
    {PLATMOD_ERROR_INVALID_PARAMETER, "PLATMOD_ERROR_INVALID_PARAMETER", nullptr},
    {PLATMOD_ERROR_NOT_SUPPORTED, "PLATMOD_ERROR_NOT_SUPPORTED", nullptr},
    {PLATMOD_ERROR_NOT_AVAILABLE, "PLATMOD_ERROR_NOT_AVAILABLE", nullptr},
    {PLATMOD_ERROR_ALREADY_SUBSCRIBED, "PLATMOD_ERROR_ALREADY_SUBSCRIBED", nullptr},
    {PLATMOD_ERROR_NOT_SUBSCRIBED, "PLATMOD_ERROR_NOT_SUBSCRIBED", nullptr},
    {PLATMOD_ERROR_CONNECTION_FAILED, "PLATMOD_ERROR_CONNECTION_FAILED", nullptr},
    {PLATMOD_ERROR_CALIBRATION_IN_PROGRESS, "PLATMOD_ERROR_CALIBRATION_IN_PROGRESS", nullptr},
    {PLATMOD_ERROR_CALIBRATION_NOT_STARTED, "PLATMOD_ERROR_CALIBRATION_NOT_STARTED", nullptr},
    {PLATMOD_ERROR_OPERATION_FAILED, "PLATMOD_ERROR_OPERATION_FAILED", nullptr},
    {PLATMOD_ERROR_UNAUTHORIZED, "PLATMOD_ERROR_UNAUTHORIZED", nullptr},
};
constexpr code_family platmod_family{platmod_entries, "Undefined platmod error (0x%x)."};

// The name is formatted into a buffer of this call, so that a name the thread got earlier stays as it was.
void log_error_line(zorva_api_t* api, const code_family& family, const char* undefined, uint32_t code, const char* file,
                    const char* function, int32_t line) {
    char unlisted[64];
    const code_entry* entry = code_find(family, code);
    const char* name = entry != nullptr ? entry->name : nullptr;
    if (name == nullptr) {
        std::snprintf(unlisted, sizeof unlisted, undefined, code);
        unlisted[sizeof unlisted - 1] = '\0';
        name = unlisted;
    }
    api_log(api, LOG_LEVEL_ERROR, "%s(%i): error \"%s\" (%08x) in function \"%s\"", text_base_name(file), line, name,
            code, function != nullptr ? function : "");
}

} // namespace

const char* platmod_error_name(uint32_t code) {
    return code_name(platmod_family, code);
}

uint32_t log_platmod_error(zorva_api_t* api, uint32_t code, const char* file, const char* function, int32_t line) {
    if (code != PLATMOD_ERROR_NO_ERROR) {
        log_error_line(api, platmod_family, platmod_family.undefined_format, code, file, function, line);
    }
    return code;
}

uint32_t log_tracker_error(zorva_api_t* api, uint32_t code, const char* file, const char* function, int32_t line) {
    if (code != TRACKER_ERROR_NO_ERROR) {
        api_log(api, LOG_LEVEL_ERROR, "%s(%i): error \"%s\" (%08x) in function \"%s\"", text_base_name(file), line,
                tracker_error_string(code), code, function != nullptr ? function : "");
    }
    return code;
}

zorva_error_t log_api_error(zorva_api_t* api, zorva_error_t code, const char* file, const char* function,
                            int32_t line) {
    log_error_line(api, zorva_error_family, "Undefined zorva error (0x%x).", code, file, function, line);
    return code;
}

void log_custom_command_error(zorva_api_t* api, const char* name, const char* file, int32_t line) {
    api_log(api, LOG_LEVEL_ERROR, "%s(%i): error \"%s\" in function \"%s\"", text_base_name(file), line, name,
            "platmod_command_custom_command");
}

void* tracker_alloc_trampoline(void* p, uint64_t size) {
    const custom_alloc& allocator = static_cast<platmod_t*>(p)->allocator;
    return allocator.malloc_func(allocator.ctx, size);
}

void tracker_free_trampoline(void* p, void* pointer) {
    const custom_alloc& allocator = static_cast<platmod_t*>(p)->allocator;
    allocator.free_func(allocator.ctx, pointer);
}

// The tracker's lines reach the application as plain text: its structured columns would only repeat them.
void tracker_log_trampoline(uint32_t level, void* p, const char* /*source_tag*/, const char* text, log_tags /*tags*/,
                            const log_properties* /*properties*/) {
    zorva_api_t* api = static_cast<platmod_t*>(p)->api;
    if (api == nullptr) return;
    api->log.log_func(api->log.log_context, level <= LOG_LEVEL_TRACE ? level : LOG_LEVEL_ERROR, text);
}
