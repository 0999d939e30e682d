/*
 * Turns log calls into recorded_line copies that tests can read back. Both static callbacks
 * recover the recorder from their context pointer and append under the mutex that the readers also
 * take, so lines may arrive from another thread while a test looks.
 */
#include "support/log_recorder.h"

std::vector<recorded_line> log_recorder::lines() const {
    // The copy is finished before the lock is released, so later lines do not change the caller's
    // vector.
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t log_recorder::count() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

std::size_t log_recorder::count_containing(const std::string& fragment) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.text.find(fragment) != std::string::npos ? 1 : 0;
    return n;
}

void log_recorder::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void log_recorder::on_text(void* context, uint32_t level, const char* text) {
    auto* self = static_cast<log_recorder*>(context);
    std::lock_guard lock(self->mutex_);
    self->lines_.push_back({level, {}, text != nullptr ? text : "", {}, {}});
}

void log_recorder::on_structured(uint32_t level, void* user, const char* source_tag, const char* text, log_tags tags,
                                 const log_properties* properties) {
    auto* self = static_cast<log_recorder*>(user);
    recorded_line line{level, source_tag != nullptr ? source_tag : "", text != nullptr ? text : "", {}, {}};
    // A count above log_tags_max is cut down to that limit.
    for (uint32_t i = 0; i < tags.count && i < log_tags_max; ++i) line.tags.emplace_back(tags.tag[i]);
    if (properties != nullptr) {
        for (uint32_t i = 0; i < properties->count && i < log_properties_max; ++i) {
            const auto& pair = properties->pair[i];
            line.properties.emplace_back(pair.key != nullptr ? pair.key : "", pair.value != nullptr ? pair.value : "");
        }
    }
    // The line is built before locking, so the mutex is held only for the append.
    std::lock_guard lock(self->mutex_);
    self->lines_.push_back(std::move(line));
}
