#pragma once
// How the module reports: each failure once, where it is decided, as one error line through the API object,
// "file(line): error "NAME" (code) in function "operation"", and the trampolines that lead the tracker client's
// allocations and lines back to the instance.

#include <cstdint>

#include "legacy_ztp/platmod/platmod_types.h"

// Each logs `code` under `function` and returns it; code 0 logs nothing.
uint32_t log_platmod_error(zorva_api_t* api, uint32_t code, const char* file, const char* function, int32_t line);
uint32_t log_tracker_error(zorva_api_t* api, uint32_t code, const char* file, const char* function, int32_t line);
zorva_error_t log_api_error(zorva_api_t* api, zorva_error_t code, const char* file, const char* function, int32_t line);
// The short form, for a custom command's failure that has a name but no code.
void log_custom_command_error(zorva_api_t* api, const char* name, const char* file, int32_t line);

#define PLATMOD_FAIL(p, code, function) log_platmod_error((p)->api, (code), __FILE__, (function), __LINE__)
#define PLATMOD_TRACKER_FAIL(p, code, function) log_tracker_error((p)->api, (code), __FILE__, (function), __LINE__)
#define PLATMOD_ZTP_FAIL(p, code, function) log_api_error((p)->api, (code), __FILE__, (function), __LINE__)
// A host request's tracker result as the module's code, logged under the operation's name when it failed.
#define PLATMOD_REQUEST_FAIL(p, result, function) PLATMOD_FAIL((p), map_host_request(result), (function))

// The allocator and the log sink handed to the tracker client; their user is the instance.
void* tracker_alloc_trampoline(void* p, uint64_t size);
void tracker_free_trampoline(void* p, void* pointer);
void tracker_log_trampoline(uint32_t level, void* p, const char* source_tag, const char* text, log_tags tags,
                            const log_properties* properties);
