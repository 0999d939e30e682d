// What the tracker sends unasked: stream samples with plausible values, notifications built from the state, and
// the answers to time-sync datagrams.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "legacy_ztp/wire/requests.h"
#include "simulator/tracker/sim_internal.h"
#include "simulator/tracker/sim_wire.h"

namespace {

constexpr double two_pi = 6.283185307179586;
// A column is a structure of two members, its id and its value, matching the two writes for each
// column in sim_build_sample.
constexpr uint32_t column_struct_word = ztp_struct_word(ZTP_STRUCT_STREAM_COLUMN, 2);
// Room for one sample or notification. The largest single image is 64 by 48 pixels of one byte,
// 3072 bytes.
constexpr std::size_t frame_room = 64 * 1024;

constexpr uint32_t image_width = 64;
constexpr uint32_t image_height = 48;
constexpr uint32_t bits_per_pixel = 8;

// Everything one sample says, worked out once from the tracker's clock.
struct sim_sample {
    int64_t time_us;
    uint64_t index;
    bool eyes_found;
    uint32_t collection_items;
    float gaze_2d[2][2]; // per eye, normalised display coordinates
    float gaze_3d[2][3]; // per eye, on the display plane
    float origin[2][3];  // per eye, millimetres from the tracker
    float normalized[2][3];
    float eyeball[2][3];
    float pupil_mm;
    float direction[2][3]; // unit vectors from each eye to its gaze point
};

// A sine between -1 and 1 at t seconds. The arithmetic stays in double until the end, because t
// comes from a clock that may be large and a float would lose the fine steps.
float wave(double t, double period_s, double phase = 0) {
    return static_cast<float>(std::sin(two_pi * t / period_s + phase));
}

// Derives all values from the time and the index alone, apart from the tracker's settings, so the
// same inputs give the same sample and the columns of one frame agree with each other.
sim_sample work_out_sample(const sim_tracker& sim, int64_t time_us, uint64_t index) {
    sim_sample s{};
    s.time_us = time_us;
    s.index = index;
    const std::vector<bool>& found = sim.state.eyes_found;
    // The pattern repeats over the samples: with true, true, false, every third sample reports the
    // eyes lost. An empty pattern means found, and testing for it first avoids a modulus by zero.
    s.eyes_found = found.empty() || found[index % found.size()];
    s.collection_items = sim.state.collection_items;
    const double t = static_cast<double>(time_us) / 1e6;
    // The gaze wanders smoothly over the display, and the head sways a little.
    const float u = 0.5F + 0.35F * wave(t, 5.0);
    // The horizontal share u runs from 0.15 to 0.85 and v from 0.2 to 0.8, so the gaze stays
    // inside the display even with the small offset between the eyes. The unequal periods keep the
    // path from being a plain line.
    const float v = 0.5F + 0.3F * wave(t, 3.7, 0.6);
    const std::array<float, 9>& area = sim.state.display_area;
    const float sway[3] = {4 * wave(t, 11), 3 * wave(t, 13), 15 * wave(t, 17)};
    for (int eye = 0; eye < 2; ++eye) {
        // The two eyes look 0.008 of the display's width apart, left eye to the left.
        const float du = eye == 0 ? -0.004F : 0.004F;
        s.gaze_2d[eye][0] = u + du;
        s.gaze_2d[eye][1] = v;
        const float eye_x = eye == 0 ? -31.0F : 31.0F;
        const float base[3] = {eye_x, 8, 620};
        float length = 0;
        for (int axis = 0; axis < 3; ++axis) {
            // The area holds three corners of three coordinates. The point starts at the first
            // corner and goes the share u towards the second and the share v towards the third, so
            // u = v = 0.5 is the middle of the display, and the 2D and 3D gaze describe one spot.
            s.gaze_3d[eye][axis] =
                area[axis] + (u + du) * (area[3 + axis] - area[axis]) + v * (area[6 + axis] - area[axis]);
            s.origin[eye][axis] = base[axis] + sway[axis];
            // The eyeball centre lies 12 further along the third axis than the eye's origin, that
            // is, further from the tracker.
            s.eyeball[eye][axis] = s.origin[eye][axis] + (axis == 2 ? 12.0F : 0.0F);
            s.direction[eye][axis] = s.gaze_3d[eye][axis] - s.origin[eye][axis];
            // Adds up the squares over the three axes. The root and the division must wait until
            // the axis loop is done, as the full length is needed to make a unit vector.
            length += s.direction[eye][axis] * s.direction[eye][axis];
        }
        length = std::sqrt(length);
        for (float& d : s.direction[eye]) d /= length;
        // Maps a box 300 wide on each axis to the range 0 to 1: -150 to 150 for the first two and
        // 450 to 750 for the third. A distance of 620 gives 170 / 300, about 0.57.
        s.normalized[eye][0] = (s.origin[eye][0] + 150) / 300;
        s.normalized[eye][1] = (s.origin[eye][1] + 150) / 300;
        s.normalized[eye][2] = (s.origin[eye][2] - 450) / 300;
    }
    s.pupil_mm = 3.1F + 0.2F * wave(t, 7);
    return s;
}

// A diagonal ramp that moves with the index, so consecutive images differ. Values wrap at 256: x =
// 200, y = 40 and index 20 give 260, stored as 4.
std::vector<uint8_t> image_pixels(uint64_t index, uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(std::size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) pixels[std::size_t{y} * width + x] = static_cast<uint8_t>(x + y + index);
    }
    return pixels;
}

// Writes the value of one gaze column. The kind written for an id has to match the type that
// sim_stream_columns names for it, since the client learns the types from there.
void gaze_column(sim_out& out, const sim_sample& s, uint32_t id) {
    // Columns 2 to 7 are the left eye's and 8 to 13 the right eye's in the same order, which lets
    // the paired cases share a line. Columns outside both ranges do not use the eye.
    const int eye = id >= 8 && id <= 13 ? 1 : 0;
    switch (id) {
    case 1: out.s64(s.time_us); break;
    case 2:
    case 8: out.point3d(s.origin[eye]); break;
    case 3:
    case 9: out.point3d(s.normalized[eye]); break;
    case 4:
    case 10: out.point3d(s.gaze_3d[eye]); break;
    case 5:
    case 11: out.point2d(s.gaze_2d[eye][0], s.gaze_2d[eye][1]); break;
    case 6:
    case 12: out.fixed_float(s.pupil_mm); break;
    case 7:
    case 13: out.u32(s.eyes_found ? 0 : 4); break;                           // 0 the eye found, 4 lost
    // At 3000000 microseconds the division gives 1 and the column reads 1; from 4000000 on it
    // reads 0 again.
    case 14: out.u32(static_cast<uint32_t>(s.time_us / 2000000) % 2); break; // the sync input toggles every 2 s
    case 23: out.point3d(s.eyeball[0]); break;
    case 24: out.point3d(s.eyeball[1]); break;
    case 28: out.point2d(s.gaze_2d[0][0], s.gaze_2d[0][1]); break;
    default: out.u32(static_cast<uint32_t>(s.index)); break; // 17, 20, 21, 22, 27: counters
    }
}

void wearable_column(sim_out& out, const sim_sample& s, uint32_t id) {
    // Besides 8 to 13, column 17 belongs to the right eye, as the partner of column 16.
    const int eye = id >= 8 && id <= 13 ? 1 : (id == 17 ? 1 : 0);
    const float lens_origin[2][3] = {{-32, 0, -12}, {32, 0, -12}};
    const float combined_origin[3] = {0, 0, -12};
    float combined_direction[3];
    // The mean of two unit vectors, not brought back to length 1. The eyes point nearly the same
    // way, so it comes out slightly shorter than 1.
    for (int axis = 0; axis < 3; ++axis) combined_direction[axis] = (s.direction[0][axis] + s.direction[1][axis]) / 2;
    switch (id) {
    case 1: out.s64(s.time_us); break;
    case 2:
    case 8: out.point3f(lens_origin[eye]); break;
    case 4:
    case 10: out.point3f(s.direction[eye]); break;
    case 6:
    case 12: out.fixed_float(s.pupil_mm); break;
    case 7:
    case 13: out.fixed_float(0.9F); break; // eye openness
    case 14:
    case 15: out.u32(static_cast<uint32_t>(s.index)); break;
    case 16:
    case 17: out.point2d(0.48F + 0.02F * static_cast<float>(eye), 0.5F); break;
    // The combined gaze's origin travels in column 20 and its direction in column 18, as a tracker sends them.
    case 20: out.point3f(combined_origin); break;
    case 18: out.point3f(combined_direction); break;
    default: out.u32(1); break; // 3, 5, 9, 11, 19, 21: valid
    }
}

// Serves three streams that share their first columns. The pixels sit in column 7 for diagnostics
// and in column 5 for the others, so column 5 is a plain word in one case and the image in the
// other.
void image_column(sim_out& out, const sim_sample& s, tracker_stream_type stream, uint32_t id) {
    const bool diagnostics = stream == TRACKER_STREAM_DIAGNOSTICS_IMAGE;
    const uint32_t blob_column = diagnostics ? 7 : 5;
    if (id == 1) {
        out.s64(s.time_us);
    } else if (id == blob_column) {
        out.blob(image_pixels(s.index, image_width, image_height));
    } else {
        // Indexed by the column id itself: 2, 3 and 4 give 8, 64 and 48. Entries 0 and 1 only pad
        // the table, and ids must stay at 6 or below, which the column lists for these streams
        // ensure.
        const uint32_t words[] = {0, 0, bits_per_pixel, image_width, image_height, 1, 0};
        out.u32(words[id]); // 5: the diagnostics flag, 6: a camera index, or the clean IR marker
    }
}

void image_collection_column(sim_out& out, const sim_sample& s, uint32_t id) {
    const uint32_t parts = s.collection_items;
    switch (id) {
    case 1: out.s64(s.time_us); break;
    case 8:
        // The header announces how many records follow, so the count and the loop must use the
        // same number.
        out.list_header(parts, ZTP_STRUCT_IMAGE_ITEM);
        for (uint32_t i = 0; i < parts; ++i) {
            // Each record points at its own part of column 15's blob: part i starts at i * 768 and
            // is 32 * 24 = 768 bytes long, so part 2 starts at 1536.
            out.record(
                ztp_image_item_layout,
                ztp_image_item_record{i, {0.25F * static_cast<float>(i + 1), 0.5F}, {32, 24, 8, i * 768, 768, 0}});
        }
        break;
    case 14:
        out.list_header(2, ZTP_STRUCT_IMAGE_ENTRY);
        for (uint32_t i = 0; i < 2; ++i) out.record(ztp_image_entry_layout, ztp_image_entry_record{{i, 1, 2}, 1.5F});
        break;
    // The parts are stacked as one tall image, 24 rows each. The height must follow the part
    // count, or the offsets in column 8 would point outside the blob.
    case 15: out.blob(image_pixels(s.index, 32, 24 * parts)); break;
    // Other columns get a number that tells them apart: column 3 of sample 27 carries 37.
    default: out.u32(id * 10 + static_cast<uint32_t>(s.index % 10)); break;
    }
}

// Picks the writer for the stream. A column listed by sim_stream_columns has to get exactly one
// value here, since the column structure announces two members.
void write_column_value(sim_out& out, const sim_sample& s, tracker_stream_type stream, uint32_t id) {
    switch (stream) {
    case TRACKER_STREAM_GAZE: gaze_column(out, s, id); break;
    case TRACKER_STREAM_WEARABLE: wearable_column(out, s, id); break;
    case TRACKER_STREAM_IMAGE:
    case TRACKER_STREAM_CLEAN_IR:
    case TRACKER_STREAM_DIAGNOSTICS_IMAGE: image_column(out, s, stream, id); break;
    case TRACKER_STREAM_IMAGE_COLLECTION: image_collection_column(out, s, id); break;
    case TRACKER_STREAM_PRESENCE:
        if (id == 1)
            out.s64(s.time_us);
        else
            out.s32(2); // present
        break;
    case TRACKER_STREAM_DIGITAL_SYNCPORT:
        if (id == 1)
            out.s64(s.time_us);
        else
            out.u32(id == 2 ? 8 : static_cast<uint32_t>(s.index % 2));
        break;
    case TRACKER_STREAM_CUSTOM: {
        const std::string text = "custom-" + std::to_string(s.index);
        out.blob({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        break;
    }
    default: out.u32(0); break;
    }
}

// Adds the ids from first to last, both included, under one shared name and type.
void push_range(std::vector<sim_column_description>& columns, uint32_t first, uint32_t last, const char* type) {
    for (uint32_t id = first; id <= last; ++id) columns.push_back({id, "column", type});
}

} // namespace

// The single list behind both the column enumeration and the samples: sim_build_sample writes
// exactly these columns in this order. A new column must therefore be added here and in the
// matching value writer. An unknown stream gives an empty list.
std::vector<sim_column_description> sim_stream_columns(const sim_tracker_state& state, tracker_stream_type stream) {
    std::vector<sim_column_description> c;
    switch (stream) {
    case TRACKER_STREAM_GAZE:
        c = {{1, "timestamp", "s64"},
             {2, "left origin", "point3d"},
             {3, "left position", "point3d"},
             {4, "left point 3d", "point3d"},
             {5, "left point 2d", "point2d"},
             {6, "left pupil", "float"},
             {7, "left validity", "u32"},
             {8, "right origin", "point3d"},
             {9, "right position", "point3d"},
             {10, "right point 3d", "point3d"},
             {11, "right point 2d", "point2d"},
             {12, "right pupil", "float"},
             {13, "right validity", "u32"},
             {14, "sync word", "u32"},
             {17, "counter 17", "u32"},
             {20, "counter 20", "u32"},
             {21, "counter 21", "u32"},
             {22, "counter 22", "u32"},
             {27, "sample", "u32"},
             {28, "combined point 2d", "point2d"}};
        if (state.eyeball_centre_columns) {
            // These two come after column 28, so ids in a gaze frame are not always rising.
            c.push_back({23, "left eyeball centre", "point3d"});
            c.push_back({24, "right eyeball centre", "point3d"});
        }
        break;
    case TRACKER_STREAM_WEARABLE:
        c.push_back({1, "timestamp", "s64"});
        push_range(c, 2, 17, "eye");
        // Leaving these out of the list is enough to keep them out of the samples too.
        if (state.combined_gaze_columns) push_range(c, 18, 21, "combined");
        break;
    case TRACKER_STREAM_IMAGE:
        c = {{1, "timestamp", "s64"}};
        push_range(c, 2, 5, "image");
        break;
    case TRACKER_STREAM_CLEAN_IR:
        c = {{1, "timestamp", "s64"}};
        push_range(c, 2, 6, "image");
        break;
    case TRACKER_STREAM_DIAGNOSTICS_IMAGE:
        c = {{1, "timestamp", "s64"}};
        push_range(c, 2, 7, "image");
        break;
    case TRACKER_STREAM_IMAGE_COLLECTION:
        c = {{1, "timestamp", "s64"}};
        push_range(c, 2, 15, "collection");
        break;
    case TRACKER_STREAM_PRESENCE: c = {{1, "timestamp", "s64"}, {2, "presence", "s32"}}; break;
    case TRACKER_STREAM_DIGITAL_SYNCPORT: c = {{1, "timestamp", "s64"}, {2, "port", "u32"}, {3, "value", "u32"}}; break;
    case TRACKER_STREAM_CUSTOM: c = {{1, "data", "blob"}}; break;
    default: break;
    }
    return c;
}

// The tracker's clock is the PC clock shifted by a set offset, which gives a client's time sync a
// difference to find.
int64_t sim_tracker_time_us(const sim_tracker& sim) {
    return sim_tracker_pc_clock_us() + sim.options.clock_offset_us;
}

// Builds one complete frame and moves the tracker's sample counter on. The counter and the stepped
// time are shared by all streams, so with two streams running each sees gaps in its numbers.
// *frame is written only on success.
bool sim_build_sample(sim_tracker& sim, tracker_stream_type stream, std::vector<uint8_t>* frame,
                      std::size_t* timestamp_at) {
    const std::vector<sim_column_description> columns = sim_stream_columns(sim.state, stream);
    if (columns.empty()) return false;
    int64_t time_us = sim_tracker_time_us(sim);
    if (sim.state.sample_step_us != 0) {
        // The first stepped sample takes the clock's time and later ones add the step to the one
        // before: with a step of 1000, T is followed by T + 1000 however much time has passed.
        // Zero marks that there is no earlier sample.
        time_us = sim.stepped_time_us == 0 ? time_us : sim.stepped_time_us + sim.state.sample_step_us;
        sim.stepped_time_us = time_us;
    }
    const sim_sample sample = work_out_sample(sim, time_us, sim.sample_index++);
    sim_frame built(frame_room);
    // The record announces its number of members, so it must be the size of the list the loop
    // below walks.
    built.out.struct_header(ztp_struct_word(ZTP_STRUCT_STREAM_RECORD, static_cast<uint32_t>(columns.size())));
    for (const sim_column_description& column : columns) {
        built.out.struct_header(column_struct_word);
        // The id must be written before the timestamp's offset is worked out, because the offset
        // counts the payload written so far.
        built.out.u32(column.id);
        // The value follows the field's type byte and length word.
        if (column.id == 1 && std::string_view(column.type) == "s64" && timestamp_at != nullptr) {
            *timestamp_at = ztp_header_bytes + ztp_writer_payload_size(built.writer) + 5;
        }
        write_column_value(built.out, sample, stream, column.id);
    }
    if (!built.finish(ZTP_LETTER_STREAM, 0, ztp_stream_type_to_opcode(stream), 0)) return false;
    *frame = std::move(built.bytes);
    return true;
}

namespace {

// Overwrites the timestamp inside a finished frame, which works because the value has a fixed
// width and the frame's length does not change.
void stamp_now(sim_tracker& sim, std::vector<uint8_t>& frame, std::size_t at) {
    // Taking at least one more than the last stamp keeps the stamps strictly rising, even when two
    // sends fall in the same microsecond or the clock steps back.
    const int64_t stamp = std::max(sim_tracker_time_us(sim), sim.last_stamp_us + 1);
    sim.last_stamp_us = stamp;
    // The highest byte goes first: the shift runs from 56 for the first byte down to 0 for the
    // eighth, so a stamp of 258 ends in the bytes 1 and 2.
    for (int i = 0; i < 8; ++i) frame[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(stamp) >> (56 - 8 * i));
}

} // namespace

// Each sample is built once and goes to all open links that subscribe to the stream, so they share
// its values. It is built even without a subscriber, which still uses up an index.
void sim_send_samples(sim_tracker& sim, tracker_stream_type stream, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> frame;
        std::size_t timestamp_at = 0; // none: the custom stream's one column is its data
        if (!sim_build_sample(sim, stream, &frame, &timestamp_at)) return;
        // An offset of 0 can stand for none because a real one lies behind the frame header.
        const bool stamp = sim.options.stamp_at_send && timestamp_at != 0;
        for (const auto& link : sim.links) {
            if (link->closed || link->subscriptions.count(stream) == 0) continue;
            // Stamped again for each link just before its send, so two clients get the same sample
            // with different timestamps.
            if (stamp) stamp_now(sim, frame, timestamp_at);
            // sim_send_frame reports success under the silent fault, so that is tested here to
            // count only frames that were written.
            if (sim_send_frame(sim, *link, frame) && !sim.faults.silent) ++sim.frames_sent[stream];
        }
    }
}

// Sends the samples that have fallen due by now_us. Each stream keeps its own next due time, and 0
// in it means that the stream is not running.
void sim_serve_streams(sim_tracker& sim, int64_t now_us) {
    for (uint32_t stream = 1; stream < sim.state.stream_rate_hz.size(); ++stream) {
        const uint32_t rate = sim.state.stream_rate_hz[stream];
        bool subscribed = false;
        for (const auto& link : sim.links) {
            subscribed = subscribed || (!link->closed && link->subscriptions.count(tracker_stream_type(stream)) != 0);
        }
        if (rate == 0 || !subscribed) {
            // Forgetting the due time makes a later subscriber start afresh and not receive
            // samples for the pause.
            sim.next_sample_us[stream] = 0;
            continue;
        }
        // Whole microseconds: 60 Hz gives 16666. The rate test above keeps the divisor from being
        // zero.
        const int64_t interval_us = 1000000 / rate;
        // A lag of up to 100 ms is made up by the loop below, a longer one is skipped. At 100 Hz
        // and 60 ms behind, seven samples go out in one turn; at 200 ms behind, just one.
        if (sim.next_sample_us[stream] == 0 || now_us - sim.next_sample_us[stream] > 100000) {
            sim.next_sample_us[stream] = now_us; // a fresh subscriber, or a thread that fell far behind
        }
        while (sim.next_sample_us[stream] <= now_us) {
            sim_send_samples(sim, tracker_stream_type(stream), 1);
            // Counting on from the due time and not from now keeps the mean rate steady when the
            // thread wakes late.
            sim.next_sample_us[stream] += interval_us;
        }
    }
}

// Takes the values from the state at the moment of the call, so the state must be changed before
// the notification is built. An opcode that is not listed returns false and leaves *frame alone.
bool sim_build_notification(sim_tracker& sim, ztp_opcode opcode, std::vector<uint8_t>* frame) {
    const sim_tracker_state& s = sim.state;
    sim_frame built(frame_room);
    sim_out& out = built.out;
    switch (opcode) {
    case ZTP_OPCODE_NOTIFY_CALIBRATION_STARTED:
    case ZTP_OPCODE_NOTIFY_CALIBRATION_STOPPED:
    case ZTP_OPCODE_NOTIFY_1240:
    case ZTP_OPCODE_NOTIFY_1250:
    case ZTP_OPCODE_NOTIFY_1260:
    case ZTP_OPCODE_NOTIFY_1270:
    case ZTP_OPCODE_NOTIFY_EXCLUSIVE_MODE_ON:
    case ZTP_OPCODE_NOTIFY_EXCLUSIVE_MODE_OFF:
    case ZTP_OPCODE_NOTIFY_1410:
    case ZTP_OPCODE_NOTIFY_POWER_SAVE_ON:
    // The opcodes in this group carry no fields; the opcode says everything.
    case ZTP_OPCODE_NOTIFY_POWER_SAVE_OFF: break;
    case ZTP_OPCODE_NOTIFY_DISPLAY_AREA:
        // Three corners of three floats, so the pointer moves on by 3 for each.
        for (int corner = 0; corner < 3; ++corner) out.point3d(s.display_area.data() + 3 * corner);
        break;
    case ZTP_OPCODE_NOTIFY_OUTPUT_FREQUENCY: out.fixed_float(s.output_frequency); break;
    case ZTP_OPCODE_NOTIFY_FREQUENCIES: out.record(ztp_u32_pair_layout, s.frequency); break;
    case ZTP_OPCODE_NOTIFY_DEVICE_PAUSED: out.u32(s.paused ? 1 : 0); break;
    case ZTP_OPCODE_NOTIFY_ENABLED_EYE: out.u32(s.enabled_eye); break;
    case ZTP_OPCODE_NOTIFY_CALIBRATION_ID: out.u32(s.calibration_id); break;
    case ZTP_OPCODE_NOTIFY_FAULT: out.string(s.fault); break;
    case ZTP_OPCODE_NOTIFY_WARNING: out.string(s.warning); break;
    case ZTP_OPCODE_NOTIFY_FACE_TYPE: out.string(s.face_type); break;
    default: return false;
    }
    // Transaction id 0, as no request is being answered.
    if (!built.finish(ZTP_LETTER_NOTIFICATION, 0, opcode, 0)) return false;
    *frame = std::move(built.bytes);
    return true;
}

// Announces a change to all main links at once. A notification that cannot be built is left out.
void sim_notify(sim_tracker& sim, ztp_opcode opcode) {
    std::vector<uint8_t> frame;
    if (sim_build_notification(sim, opcode, &frame)) sim_broadcast(sim, frame);
}

namespace {

void put_le32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get_le32(const uint8_t* in) {
    return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

} // namespace

// Returns true when *reply is to be sent. Both the datagram socket and the time-sync pipes come
// through here, so the modes act alike on both.
bool sim_timesync_reply(sim_tracker& sim, std::span<const uint8_t> request, std::vector<uint8_t>* reply) {
    // Counted before the checks, so requests that get no answer can be waited for as well.
    ++sim.timesync_count;
    sim.changed.notify_all();
    // The size is tested before the first word is read, so a short request is never read past its
    // end.
    if (sim.faults.silent || request.size() != ztp_timesync_bytes || get_le32(request.data()) != ZTP_TIMESYNC_SUCCESS) {
        return false;
    }
    uint32_t sequence = get_le32(request.data() + 4);
    uint32_t kind = ZTP_TIMESYNC_SUCCESS;
    std::size_t size = ztp_timesync_bytes;
    switch (sim.timesync_mode) {
    case SIM_TIMESYNC_ANSWER: break;
    case SIM_TIMESYNC_SILENT: return false;
    case SIM_TIMESYNC_FAILURE_REPLY: kind = ZTP_TIMESYNC_FAILURE; break;
    case SIM_TIMESYNC_SHORT_REPLY: size = ztp_timesync_bytes - 1; break;
    // Unsigned, so a sequence of 0 becomes 0xFFFFFFFF.
    case SIM_TIMESYNC_STALE_SEQUENCE: sequence -= 1; break;
    case SIM_TIMESYNC_SECOND_ONLY:
        // The first request in this mode goes unanswered and the second is answered, and so on in
        // turn. Requests refused above do not move the count.
        if (sim.timesync_parity++ % 2 == 0) return false;
        break;
    }
    const auto now = static_cast<uint64_t>(sim_tracker_time_us(sim));
    // The full size is set up first and cut at the end, so the writes up to byte 16 stay inside
    // the buffer even for the short reply.
    reply->assign(ztp_timesync_bytes, 0);
    put_le32(reply->data(), kind);
    put_le32(reply->data() + 4, sequence);
    // Time travels as whole seconds and the remaining microseconds: 12345678 is sent as 12 and
    // 345678.
    put_le32(reply->data() + 8, static_cast<uint32_t>(now / 1000000));
    put_le32(reply->data() + 12, static_cast<uint32_t>(now % 1000000));
    reply->resize(size);
    return true;
}
