#pragma once
// The records of a message's chain, for both directions: a message layout runs `m.record(fields)` once for each
// record, and the reader or the writer takes the record's two sections from the chain or appends them to it.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "context/log_sink.h"
#include "corlane_protocol/clp_cursor.h"
#include "corlane_protocol/clp_fields.h"
#include "corlane_protocol/clp_log.h"
#include "corlane_protocol/clp_writer.h"

// Walks the records of a message's chain. Each record is two sections, its fixed part and its variable part;
// the chain itself was checked before, so running out of sections means the message lacks a record.
class message_reader {
public:
    static constexpr bool reading = true;

    message_reader(const clp_cursor& chain, int32_t version) : chain_(chain), version_(version) {}

    template <typename Fields>
    [[nodiscard]] bool record(Fields&& fields) {
        clp_cursor fixed;
        clp_cursor variable;
        if (!next_section(fixed) || !next_section(variable)) return false;
        record_reader reader(fixed, variable, version_);
        fields(reader);
        return reader.ok();
    }

    // `count` records of one layout, the count as announced: all must be present and well formed, at most N are
    // stored, and `count` becomes the number stored.
    template <typename T, std::size_t N, typename Fields>
    [[nodiscard]] bool records(int32_t& count, T (&elements)[N], Fields&& fields) {
        const int32_t announced = std::max(count, 0);
        for (int32_t i = 0; i < announced; ++i) {
            T unkept{};
            T& slot = i < static_cast<int32_t>(N) ? elements[i] : unkept;
            if (!record([&](auto& v) { fields(v, slot); })) return false;
        }
        count = std::min(announced, static_cast<int32_t>(N));
        return true;
    }

    // An id that has no record refuses the message.
    [[nodiscard]] bool no_record(const clp_log_site& /*site*/) { return false; }

private:
    bool next_section(clp_cursor& out) {
        uint32_t size = 0;
        // A size below 4 cannot hold its own size word; 0 is the terminator.
        return chain_.u32_at(chain_.position(), size) && size >= 4 && chain_.next_window(size, out);
    }

    clp_cursor chain_;
    int32_t version_;
};

// Appends the records of a message to the writer, each fixed part measured from its layout first.
class message_writer {
public:
    static constexpr bool reading = false;

    message_writer(clp_writer& writer, const log_sink& sink, int32_t version)
        : writer_(writer), sink_(sink), version_(version) {}

    [[nodiscard]] clp_error error() const { return error_; }
    [[nodiscard]] const log_sink& sink() const { return sink_; }

    template <typename Fields>
    [[nodiscard]] bool record(Fields&& fields) {
        if (error_ != CLP_ERROR_NO_ERROR) return false;
        record_measure measure(version_);
        fields(measure);
        uint8_t* fixed = nullptr;
        if (!clp_begin_record(&writer_, &fixed, measure.size())) return fail(CLP_ERROR_BUFFER_TOO_SMALL);
        record_writer writer(writer_, fixed, measure.size(), version_);
        fields(writer);
        return writer.error() == CLP_ERROR_NO_ERROR || fail(writer.error());
    }

    template <typename T, std::size_t N, typename Fields>
    [[nodiscard]] bool records(const int32_t& count, const T (&elements)[N], Fields&& fields) {
        const int32_t n = std::clamp(count, 0, static_cast<int32_t>(N));
        for (int32_t i = 0; i < n; ++i) {
            if (!record([&](auto& v) { fields(v, elements[i]); })) return false;
        }
        return true;
    }

    // An id that has no record: logged under the name of the writer that met it.
    [[nodiscard]] bool no_record(const clp_log_site& site) {
        clp_report(sink_, CLP_ERROR_INTERNAL, site);
        return fail(CLP_ERROR_INTERNAL);
    }

    bool fail(clp_error error) {
        if (error_ == CLP_ERROR_NO_ERROR) error_ = error;
        return false;
    }

private:
    clp_writer& writer_;
    const log_sink& sink_;
    int32_t version_;
    clp_error error_ = CLP_ERROR_NO_ERROR;
};
