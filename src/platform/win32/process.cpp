#include "platform/process.h"

#include <windows.h>

#include <rpc.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/utf8_cut.h"

namespace {

// Paths longer than this are not read; a UTF-16 unit becomes at most three bytes of UTF-8.
constexpr DWORD wide_path_max = 4096;
constexpr std::size_t utf8_path_max = 3 * wide_path_max;

// The UTF-8 form of `length` UTF-16 units, into `out` (utf8_path_max bytes); its length, or 0.
std::size_t to_utf8(const wchar_t* text, DWORD length, char* out) {
    const int written = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out,
                                            static_cast<int>(utf8_path_max), nullptr, nullptr);
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

} // namespace

uint32_t plat_process_id() {
    return GetCurrentProcessId();
}

std::size_t plat_executable_path(char* out, std::size_t capacity) {
    wchar_t wide_path[wide_path_max];
    char utf8_path[utf8_path_max];
    const DWORD length = GetModuleFileNameW(nullptr, wide_path, wide_path_max);
    if (length == 0 || length >= wide_path_max) return 0;
    const std::size_t bytes = to_utf8(wide_path, length, utf8_path);
    return bytes == 0 ? 0 : copy_cut(utf8_path, bytes, out, capacity);
}

bool plat_process_image_path(uint32_t process_id, char* out, std::size_t capacity) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) return false;
    wchar_t wide_path[wide_path_max];
    char utf8_path[utf8_path_max];
    DWORD length = wide_path_max;
    const bool read = QueryFullProcessImageNameW(process, 0, wide_path, &length) != FALSE;
    CloseHandle(process);
    const std::size_t bytes = read ? to_utf8(wide_path, length, utf8_path) : 0;
    if (bytes == 0 || bytes >= capacity) return false;
    std::memcpy(out, utf8_path, bytes);
    out[bytes] = '\0';
    return true;
}

bool plat_uuid_text(char out[plat_uuid_text_bytes]) {
    UUID id{};
    const RPC_STATUS status = UuidCreate(&id);
    if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) return false;
    // The system's own text form, written here so that nothing is allocated for it.
    std::snprintf(out, plat_uuid_text_bytes, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                  id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return true;
}

namespace {
void copy_display(const DISPLAY_DEVICEA& from, plat_display* to) {
    static_assert(sizeof to->device_name == sizeof from.DeviceName && sizeof to->device_id == sizeof from.DeviceID);
    std::memcpy(to->device_name, from.DeviceName, sizeof to->device_name);
    std::memcpy(to->device_string, from.DeviceString, sizeof to->device_string);
    std::memcpy(to->device_id, from.DeviceID, sizeof to->device_id);
    std::memcpy(to->device_key, from.DeviceKey, sizeof to->device_key);
    to->device_name[sizeof to->device_name - 1] = '\0';
    to->device_string[sizeof to->device_string - 1] = '\0';
    to->device_id[sizeof to->device_id - 1] = '\0';
    to->device_key[sizeof to->device_key - 1] = '\0';
    to->state_flags = from.StateFlags;
}
} // namespace

bool plat_display_list(plat_display_fn fn, void* user) {
    for (DWORD a = 0;; ++a) {
        DISPLAY_DEVICEA adapter{};
        adapter.cb = sizeof adapter;
        if (!EnumDisplayDevicesA(nullptr, a, &adapter, 0)) return a > 0;
        plat_display adapter_record{};
        copy_display(adapter, &adapter_record);
        for (DWORD m = 0;; ++m) {
            DISPLAY_DEVICEA monitor{};
            monitor.cb = sizeof monitor;
            if (!EnumDisplayDevicesA(adapter.DeviceName, m, &monitor, EDD_GET_DEVICE_INTERFACE_NAME)) break;
            plat_display monitor_record{};
            copy_display(monitor, &monitor_record);
            if (!fn(&adapter_record, &monitor_record, user)) return true;
        }
    }
}

uint32_t plat_open_handle_count() {
    // The runtime's thread library reports a contended clean-up at a thread's end through the debug-output
    // channel, and the system keeps that channel's mutex and its directory open for the rest of the process. That
    // one-time pair would look like a leak to whichever count came before it, so it is opened before the first.
    // A flag with constant initialisation: a guarded local static would pull the runtime's exception pool, and
    // its constructor, into the library's load.
    static std::atomic<bool> debug_output_opened{false};
    if (!debug_output_opened.exchange(true)) OutputDebugStringA("");
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
    // Wine does not count; ask after every handle value instead, which are multiples of four.
    constexpr uintptr_t highest_probed = 1 << 16;
    for (uintptr_t value = 4; value < highest_probed; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

bool plat_running_under_wine() {
    const HMODULE system = GetModuleHandleA("ntdll.dll");
    return system != nullptr && GetProcAddress(system, "wine_get_version") != nullptr;
}
