#include "client_fixture.h"

namespace {

client_fixture& self(void* user) {
    return *static_cast<client_fixture*>(user);
}

template <typename Record>
int keep(void* user, std::vector<Record> client_fixture::*list, const Record* record, const void* data, uint64_t size) {
    client_fixture& f = self(user);
    const std::lock_guard<std::mutex> lock(f.mutex);
    (f.*list).push_back(*record);
    if (data != nullptr) {
        const auto* begin = static_cast<const uint8_t*>(data);
        f.blocks.emplace_back(begin, begin + size);
    }
    return f.taken;
}

} // namespace

tracker_callbacks client_fixture::recording_callbacks() {
    tracker_callbacks c{};
    c.gaze = [](void* u, const tracker_gaze_record* r) { return keep(u, &client_fixture::gazes, r, nullptr, 0); };
    c.presence = [](void* u, const tracker_presence_record* r) {
        return keep(u, &client_fixture::presences, r, nullptr, 0);
    };
    c.image = [](void* u, const tracker_image_record* r, const void* d) {
        return keep(u, &client_fixture::images, r, d, r->data_size);
    };
    c.clean_ir = [](void* u, const tracker_clean_ir_record* r, const void* d) {
        return keep(u, &client_fixture::clean_irs, r, d, r->data_size);
    };
    c.wearable = [](void* u, const tracker_wearable_record* r) {
        return keep(u, &client_fixture::wearables, r, nullptr, 0);
    };
    c.diagnostics_image = [](void* u, const tracker_diagnostics_image_record* r, const void* d) {
        return keep(u, &client_fixture::diagnostics_images, r, d, r->data_size);
    };
    c.digital_syncport = [](void* u, const tracker_syncport_record* r) {
        return keep(u, &client_fixture::syncports, r, nullptr, 0);
    };
    c.notification = [](void* u, const tracker_notification* n) {
        return keep(u, &client_fixture::notifications, n, nullptr, 0);
    };
    c.image_collection = [](void* u, const tracker_image_collection_record* r, const void* d) {
        return keep(u, &client_fixture::collections, r, d, r->data_size);
    };
    c.custom = [](void* u, const tracker_custom_record* r) {
        return keep(u, &client_fixture::customs, r, r->data, r->data_size);
    };
    return c;
}

bytes stream_frame(uint32_t data_opcode, const std::vector<bytes>& columns) {
    return frame('S', 0, data_opcode, stream_record(columns));
}

bytes notification_frame(uint32_t opcode, const bytes& fields) {
    return frame('N', 0, opcode, fields);
}
