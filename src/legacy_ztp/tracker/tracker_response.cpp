// The deep copy of an awaited response: everything its parameters point to (texts in the received payload,
// lists in the parse buffer) moves into one area that the next message cannot touch.
#include <cstring>

#include "legacy_ztp/tracker/tracker_engine.h"

namespace {

enum class large_blobs : uint8_t {
    into_large_payload, // a blob that does not fit goes to the client's large-payload buffer
    stay,               // it already lives in a buffer the copy has taken over
};

// A bump allocator over a fixed byte area: `used` only grows, so pieces taken by a copy that fails
// part way stay taken. Offsets are aligned, not addresses, so `base` itself must be aligned for
// the strictest type stored.
struct area_writer {
    uint8_t* base;
    std::size_t size;
    std::size_t used;

    // Room for n bytes at the next place aligned for `align`; null when the used part would reach the size.
    void* take(std::size_t n, std::size_t align) {
        const std::size_t start = (used + align - 1) / align * align;
        // The request must be strictly smaller than what remains. With size 100, used 5 and align
        // 4, start is 8: 91 bytes fit, 92 are refused, and `used` stays at 5 on refusal. Testing
        // start > size first keeps the unsigned subtraction from wrapping.
        if (start > size || size - start <= n) return nullptr;
        used = start + n;
        return base + start;
    }
    [[nodiscard]] std::size_t left() const { return size - used; }
};

struct copier {
    tracker_t* tracker;
    area_writer area;
    large_blobs blobs;

    template <typename T>
    bool copy_items(const T*& items, uint64_t count) {
        if (count == 0) return true;
        // Dividing here bounds count before it is multiplied by sizeof(T), so a huge count cannot
        // wrap to a small byte size.
        if (count > area.size / sizeof(T)) return false;
        void* room = area.take(static_cast<std::size_t>(count) * sizeof(T), alignof(T));
        if (room == nullptr) return false;
        std::memcpy(room, items, static_cast<std::size_t>(count) * sizeof(T));
        // The caller's pointer is passed by reference and now leads to the copy. The items were
        // copied flat, so pointers inside them still lead to the source until those are copied
        // too.
        items = static_cast<const T*>(room);
        return true;
    }

    template <typename T>
    bool copy_list(ztp_list<T>& list) {
        return copy_items(list.items, list.count);
    }

    bool copy_text(const char*& text) {
        if (text == nullptr) return true;
        const std::size_t length = std::strlen(text) + 1;
        void* room = area.take(length, 1);
        if (room == nullptr) return false;
        std::memcpy(room, text, length);
        text = static_cast<const char*>(room);
        return true;
    }

    tracker_error copy_blob(ztp_blob& blob) {
        if (blob.size == 0 || blob.data == nullptr) return TRACKER_ERROR_NO_ERROR;
        // The same strict comparison as in take, and bytes need no alignment padding, so a blob
        // that passes here has its room.
        if (blob.size < area.left()) {
            return copy_items(blob.data, blob.size) ? TRACKER_ERROR_NO_ERROR : TRACKER_ERROR_INTERNAL;
        }
        if (blobs == large_blobs::stay) return TRACKER_ERROR_NO_ERROR;
        // The buffer is kept between responses and replaced only by a larger one: with a capacity
        // of 1000 a blob of 800 reuses it, while one of 1200 has it reallocated at 1200.
        if (tracker->large_payload_capacity < blob.size) {
            // The old buffer is given up before the new one is asked for, so a refusal leaves nothing dangling.
            tracker_free(tracker, tracker->large_payload);
            tracker->large_payload = nullptr;
            tracker->large_payload_capacity = 0;
            tracker->large_payload = static_cast<uint8_t*>(tracker_alloc(tracker, blob.size));
            if (tracker->large_payload == nullptr) return TRACKER_ERROR_ALLOCATION_FAILED;
            tracker->large_payload_capacity = blob.size;
        }
        std::memcpy(tracker->large_payload, blob.data, static_cast<std::size_t>(blob.size));
        blob.data = tracker->large_payload;
        return TRACKER_ERROR_NO_ERROR;
    }

    tracker_error copy_param(ztp_param& param) {
        ztp_value& v = param.value;
        bool ok = true;
        switch (param.value_type) {
        case ZTP_VALUE_FLOAT_ARRAY: ok = copy_list(v.float_array); break;
        case ZTP_VALUE_STRING: ok = copy_text(v.string); break;
        case ZTP_VALUE_STRING_ARRAY: {
            ok = copy_list(v.string_array);
            // The pointer table was copied by copy_list just above, so the cast writes to the
            // area's copy and not to the received list. When that copy failed, ok keeps the loop
            // from touching the source table.
            auto* texts = const_cast<const char**>(v.string_array.items);
            for (uint32_t i = 0; ok && i < v.string_array.count; ++i) ok = copy_text(texts[i]);
            break;
        }
        case ZTP_VALUE_BLOB: return copy_blob(v.blob);
        case ZTP_VALUE_STREAM_TYPE_LIST: ok = copy_list(v.stream_types); break;
        case ZTP_VALUE_STREAM_COLUMN_LIST: ok = copy_list(v.stream_columns); break;
        case ZTP_VALUE_COLUMN_TREE: {
            const uint64_t count = v.columns.count > 0 ? static_cast<uint64_t>(v.columns.count) : 0;
            // Columns are copied flat, so each must be of a listed type. A single blob or text
            // column refuses the whole tree, because its pointer would still lead into the
            // received payload.
            for (uint64_t i = 0; ok && i < count; ++i) {
                switch (v.columns.columns[i].value.value_type) {
                case ZTP_VALUE_U32:
                case ZTP_VALUE_S32:
                case ZTP_VALUE_U64:
                case ZTP_VALUE_S64:
                case ZTP_VALUE_FLOAT:
                case ZTP_VALUE_POINT2:
                case ZTP_VALUE_POINT3: break;
                default: ok = false;
                }
            }
            ok = ok && copy_items(v.columns.columns, count);
            break;
        }
        case ZTP_VALUE_EXTENSION_LIST: ok = copy_list(v.extensions); break;
        case ZTP_VALUE_KEY_VALUE_LIST:
        case ZTP_VALUE_COUNTED_KEY_VALUE_LIST: ok = copy_list(v.key_values); break;
        case ZTP_VALUE_U32_PAIR_LIST: ok = copy_list(v.pairs); break;
        case ZTP_VALUE_IMAGE_ENTRY_LIST: ok = copy_list(v.image_entries); break;
        case ZTP_VALUE_IMAGE_ITEM_LIST: ok = copy_list(v.image_items); break;
        case ZTP_VALUE_POINT2_ARRAY:
        case ZTP_VALUE_POINT3_ARRAY: ok = false; break; // the parser never hands these out
        default: break;                                 // the value is inline
        }
        return ok ? TRACKER_ERROR_NO_ERROR : TRACKER_ERROR_INTERNAL;
    }

    tracker_error copy_message(ztp_message* message) {
        const int32_t count = message->param_count > 0 ? message->param_count : 0;
        if (count == 0) {
            message->params = nullptr;
            return TRACKER_ERROR_NO_ERROR;
        }
        const ztp_param* source = message->params;
        // The parameter array goes first: copy_param rewrites pointers in place and must work on
        // the area's copy. message->params is switched over only when each parameter has
        // succeeded, so after a failure it still names the source array.
        if (!copy_items(source, static_cast<uint64_t>(count))) return TRACKER_ERROR_INTERNAL;
        auto* params = const_cast<ztp_param*>(source);
        for (int32_t i = 0; i < count; ++i) {
            const tracker_error copied = copy_param(params[i]);
            if (copied != TRACKER_ERROR_NO_ERROR) return copied;
        }
        message->params = params;
        return TRACKER_ERROR_NO_ERROR;
    }
};

} // namespace

tracker_error copy_response(tracker_t* tracker, ztp_message* response) {
    // The writer starts at 0 again, so a response copied here earlier is overwritten by this one.
    copier copy{tracker, {tracker->response_area, sizeof tracker->response_area, 0}, large_blobs::into_large_payload};
    return copy.copy_message(response);
}

tracker_error tracker_hold_response(tracker_held_response& held, const ztp_message& response) {
    tracker_t* tracker = held.tracker;
    for (int32_t i = 0; i < response.param_count; ++i) {
        const ztp_param& param = response.params[i];
        // Taking the large buffer away from the tracker keeps a later large response from
        // overwriting or freeing it. The null test matters because large_payload may be null too;
        // after the first match it is, so held.large is set at most once per call.
        if (param.value_type == ZTP_VALUE_BLOB && param.value.blob.data != nullptr &&
            param.value.blob.data == tracker->large_payload) {
            held.large = tracker->large_payload;
            held.large_capacity = tracker->large_payload_capacity;
            tracker->large_payload = nullptr;
            tracker->large_payload_capacity = 0;
        }
    }
    held.message = response;
    // held.large is already set at this point, so the destructor deals with the buffer even if
    // this copy fails.
    copier copy{tracker, {held.area, sizeof held.area, 0}, large_blobs::stay};
    return copy.copy_message(&held.message);
}

// The tracker must outlive a held response that took the buffer, since it is used here.
tracker_held_response::~tracker_held_response() {
    if (large == nullptr) return;
    // Give the buffer back unless a request made meanwhile has grown a new one.
    if (tracker->large_payload == nullptr) {
        tracker->large_payload = large;
        tracker->large_payload_capacity = large_capacity;
    } else {
        tracker_free(tracker, large);
    }
}
