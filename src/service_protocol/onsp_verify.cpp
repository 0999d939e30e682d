#include <onsp_schema_generated.h>

#include "service_protocol/onsp_decode.h"

namespace {
using onsp_wire::Payload;

// The generated verifiers accept a union whose member number is 0 while its table is present, which no sender of
// this protocol produces: it is refused here, for the root and for every table that holds a union.
bool union_sound(bool member_named, const void* table) {
    return member_named || table == nullptr;
}

template <typename Holder, typename Type>
bool holder_sound(const Holder* holder, Type (Holder::*type)() const, const void* (Holder::*table)() const) {
    return holder == nullptr || union_sound((holder->*type)() != Type::NONE, (holder->*table)());
}

bool nested_unions_sound(const onsp_wire::Envelope& envelope) {
    using namespace onsp_wire;
    switch (envelope.payload_type()) {
    case Payload::Tagged53: return holder_sound(envelope.payload_as_Tagged53(), &Tagged::item_type, &Tagged::item);
    case Payload::StreamData:
        return holder_sound(envelope.payload_as_StreamData(), &StreamData::sample_type, &StreamData::sample);
    case Payload::Variant55:
        return holder_sound(envelope.payload_as_Variant55(), &VariantHolder::variant_type, &VariantHolder::variant);
    case Payload::Variant56:
        return holder_sound(envelope.payload_as_Variant56(), &VariantHolder::variant_type, &VariantHolder::variant);
    case Payload::StatusVariant59:
        return holder_sound(envelope.payload_as_StatusVariant59(), &StatusVariant::variant_type,
                            &StatusVariant::variant);
    case Payload::StatusVariantList61: {
        const auto* list = envelope.payload_as_StatusVariantList61();
        if (list == nullptr || list->items() == nullptr) return true;
        for (const VariantHolder* item : *list->items()) {
            if (!holder_sound(item, &VariantHolder::variant_type, &VariantHolder::variant)) return false;
        }
        return true;
    }
    case Payload::Level62:
        return holder_sound(envelope.payload_as_Level62(), &LevelHolder::level_type, &LevelHolder::level);
    case Payload::StatusLevel63:
        return holder_sound(envelope.payload_as_StatusLevel63(), &StatusLevel::level_type, &StatusLevel::level);
    default: return true;
    }
}
} // namespace

bool onsp_payload_verified(std::span<const uint8_t> payload) {
    flatbuffers::Verifier::Options options;
    options.max_tables = onsp_max_tables;
    flatbuffers::Verifier verifier(payload.data(), payload.size(), options);
    if (!onsp_wire::VerifyEnvelopeBuffer(verifier)) return false;
    const onsp_wire::Envelope& envelope = *onsp_wire::GetEnvelope(payload.data());
    return union_sound(envelope.payload_type() != Payload::NONE, envelope.payload()) && nested_unions_sound(envelope);
}
