/*
 * Decodes the message members that hold a union of their own: stream samples, variants and levels.
 * Each decoder reads the inner union's type, picks the table type that belongs to it and records
 * the choice in the message, so that a reader knows which content is valid. An inner type that is
 * not recognised still counts as decoded and is reported through a "none" value or a changed
 * message kind. No decoder here takes storage, so all of them return true.
 */
#include "service_protocol/onsp_decode_read.h"

namespace onsp_decoding {
namespace {
// One eye of sample type A. The overload for type B below has other fields, and the argument types
// decide which of the two runs.
void read_eye(onsp_eye_a& out, const wire::EyeA& sent) {
    out.flag_0 = set_flag(sent.flag_0());
    read_vector(out.vector_1, sent.vector_1());
    out.flag_2 = set_flag(sent.flag_2());
    read_vector(out.vector_3, sent.vector_3());
    out.flag_4 = set_flag(sent.flag_4());
    out.value_5 = sent.value_5();
    out.flag_8 = set_flag(sent.flag_8());
    read_point(out.point_9, sent.point_9());
}

void read_binocular(onsp_binocular_a& out, const wire::BinocularA& sent) {
    out.timestamp = stamp_of(sent.timestamp());
    // The first eye always goes to index 0 and the second to index 1. An eye that was not sent
    // still fills its slot, with schema defaults, so the indices never shift.
    read_eye(out.eye[0], table_or_empty(sent.first()));
    read_eye(out.eye[1], table_or_empty(sent.second()));
    out.flag_6 = set_flag(sent.flag_6());
    read_vector(out.vector_7, sent.vector_7());
    out.flag_8 = set_flag(sent.flag_8());
    read_vector(out.vector_9, sent.vector_9());
}

void read_eye(onsp_eye_b& out, const wire::EyeB& sent) {
    out.flag_0 = set_flag(sent.flag_0());
    read_vector(out.vector_1, sent.vector_1());
    read_vector(out.vector_2, sent.vector_2());
    out.flag_3 = set_flag(sent.flag_3());
    read_vector(out.vector_4, sent.vector_4());
    read_point(out.point_5, sent.point_5());
    out.flag_6 = set_flag(sent.flag_6());
    read_vector(out.vector_7, sent.vector_7());
    out.flag_8 = set_flag(sent.flag_8());
    out.value_9 = sent.value_9();
}

void read_binocular(onsp_binocular_b& out, const wire::BinocularB& sent) {
    out.timestamp = stamp_of(sent.timestamp());
    out.timestamp_2 = stamp_of(sent.timestamp_2());
    read_eye(out.eye[0], table_or_empty(sent.first()));
    read_eye(out.eye[1], table_or_empty(sent.second()));
}

// The table pointer has no type of its own, so it may be read only as what the accompanying type
// says; the two must come from the same union.
void read_variant(onsp_variant& out, wire::Variant type, const void* table) {
    switch (type) {
    case wire::Variant::Named: {
        const auto& named = table_at<wire::NamedValue>(table);
        out.type = ONSP_VARIANT_NAMED;
        // Not done through read_named_value, whose target holds 64 bytes: this name has 256 and
        // keeps up to 255. The two values are passed on as sent.
        copy_text(out.named.name, named.name());
        out.named.value_1 = named.value_1();
        out.named.value_2 = named.value_2();
        break;
    }
    case wire::Variant::Vectors: {
        const auto& vectors = table_at<wire::VectorTriple>(table);
        out.type = ONSP_VARIANT_VECTORS;
        read_vector(out.vectors[0], vectors.a());
        read_vector(out.vectors[1], vectors.b());
        read_vector(out.vectors[2], vectors.c());
        break;
    }
    // Neither content member is written in this case, so a reader must test the type before
    // touching named or vectors.
    default: out.type = ONSP_VARIANT_NONE; break;
    }
}

// The two level members carry a level 0 to 7, which arrives one higher so that 0 can mean "none".
onsp_level level_of(uint32_t variant, const void* table) {
    const uint32_t sent = table_at<wire::StatusValue>(table).value();
    // A sent 0 arrives as 1 and a sent 7 as 8, while a sent 8 arrives as 0. The variant is kept
    // even then, which tells an unusable level apart from an unknown member.
    return {variant, sent <= 7 ? sent + 1 : 0};
}
} // namespace

// Writes either a type with its matching binocular struct or, for an unknown sample, just a new
// kind. That replacement lasts because onsp_decode_message sets the kind before it calls the
// decoder.
bool decode_stream_sample(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::StreamData>(table);
    auto& out = message.sample;
    switch (sent.sample_type()) {
    case wire::Sample::Binocular6:
        out.type = ONSP_SAMPLE_BINOCULAR_A;
        read_binocular(out.binocular_a, table_or_empty(sent.sample_as_Binocular6()));
        break;
    case wire::Sample::Binocular8:
        out.type = ONSP_SAMPLE_BINOCULAR_B;
        read_binocular(out.binocular_b, table_or_empty(sent.sample_as_Binocular8()));
        break;
    default:
        // A sample this library cannot read is answered as a service it does not support.
        message.kind = ONSP_MESSAGE_NOT_SUPPORTED;
        break;
    }
    return true;
}

bool decode_variant(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::VariantHolder>(table);
    read_variant(message.variant, sent.variant_type(), sent.variant());
    return true;
}

bool decode_status_variant(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::StatusVariant>(table);
    message.status_variant.status = status_of(sent.status());
    read_variant(message.status_variant.variant, sent.variant_type(), sent.variant());
    return true;
}

bool decode_level(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::LevelHolder>(table);
    const wire::Level type = sent.level_type();
    // Level3 becomes variant 1 and Level4 variant 2; any other type gives variant 0 with level 0.
    message.level = type == wire::Level::Level3   ? level_of(1, sent.level())
                    : type == wire::Level::Level4 ? level_of(2, sent.level())
                                                  : onsp_level{};
    return true;
}

bool decode_status_level(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::StatusLevel>(table);
    const wire::StatusLevelItem type = sent.level_type();
    message.status_level.status = status_of(sent.status());
    // This union has its own enum, so its types are compared separately, but they map to the same
    // variants 1 and 2 as in decode_level.
    message.status_level.level = type == wire::StatusLevelItem::Item3   ? level_of(1, sent.level())
                                 : type == wire::StatusLevelItem::Item4 ? level_of(2, sent.level())
                                                                        : onsp_level{};
    return true;
}
} // namespace onsp_decoding
