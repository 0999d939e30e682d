// The instance's identity and lifetime in caller memory.

#include <cstdio>
#include <cstring>

#include "legacy_ztp/platmod/platmod.h"
#include "legacy_ztp/platmod/platmod_instance.h"

namespace {

constexpr int32_t build_major = 4;
constexpr int32_t build_minor = 1;
constexpr int32_t build_patch = 0;
constexpr int32_t build_number = 3;
constexpr uint32_t build_version_bytes = 21;

bool fits_text(const char* text) {
    return text != nullptr && std::strlen(text) < platmod_text_bytes;
}

} // namespace

uint32_t platmod_create(platmod_t** out, const platmod_create_params_t* params) {
    if (out == nullptr || params == nullptr || params->memory == nullptr ||
        params->memory_size < platmod_memory_bytes || reinterpret_cast<uintptr_t>(params->memory) % 8 != 0 ||
        !fits_text(params->url) || !fits_text(params->device_id)) {
        return PLATMOD_ERROR_INVALID_PARAMETER;
    }
    std::memset(params->memory, 0, platmod_memory_bytes);
    auto* p = static_cast<platmod_t*>(params->memory);
    p->api = params->api;
    p->allocator = params->allocator;
    std::memcpy(p->url, params->url, std::strlen(params->url) + 1);
    std::memcpy(p->device_id, params->device_id, std::strlen(params->device_id) + 1);
    *out = p;
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_destroy(platmod_t* p) {
    if (p != nullptr) std::memset(static_cast<void*>(p), 0, platmod_memory_bytes);
    return PLATMOD_ERROR_NO_ERROR;
}

int32_t platmod_get_api_version() {
    return platmod_api_version;
}

uint32_t platmod_get_build_version(platmod_t* /*p*/, char* out) {
    std::snprintf(out, build_version_bytes, "Legacy ZTP (%d.%d.%d/%d)", build_major, build_minor, build_patch,
                  build_number);
    return PLATMOD_ERROR_NO_ERROR;
}

uint64_t platmod_invalid_device_handle(platmod_t* /*p*/) {
    return platmod_no_device_handle;
}
