// Gaze-point smoothing: one One Euro filter per coordinate and eye.

#include <cmath>

#include "legacy_ztp/platmod/platmod_internal.h"

namespace {
constexpr float nominal_frequency_hz = 120.0F;
constexpr float min_cutoff_hz = 1.0F;
constexpr float beta = 1.0F;
constexpr float derivative_cutoff_hz = 1.0F;
constexpr double two_pi = 6.283185307179586;
} // namespace

void one_euro_configure(platmod_one_euro_t* filter) {
    filter->nominal_frequency_hz = nominal_frequency_hz;
    filter->min_cutoff_hz = min_cutoff_hz;
    filter->beta = beta;
    filter->derivative_cutoff_hz = derivative_cutoff_hz;
}

float one_euro_alpha(const platmod_one_euro_t* filter, float cutoff_hz) {
    const auto omega = static_cast<float>(two_pi * static_cast<double>(cutoff_hz));
    return 1.0F / (1.0F + filter->frequency_hz / omega);
}

void low_pass_filter(platmod_low_pass_t* state, float value, float alpha) {
    if (state->initialised == 0) {
        state->initialised = 1;
        state->last_output = value;
    }
    state->last_input = value;
    state->last_output = (1.0F - alpha) * state->last_output + alpha * value;
}

namespace {

// One step at the filter's current rate: the rate of change, its smoothing, and the value's.
float one_euro_step(platmod_one_euro_t* filter, float value) {
    const float dx = filter->value.initialised != 0 ? (value - filter->value.last_input) * filter->frequency_hz : 0.0F;
    low_pass_filter(&filter->derivative, dx, one_euro_alpha(filter, filter->derivative_cutoff_hz));
    const float cutoff = std::fabs(filter->derivative.last_output) * filter->beta + filter->min_cutoff_hz;
    low_pass_filter(&filter->value, value, one_euro_alpha(filter, cutoff));
    return filter->value.last_output;
}

// Until a time stamp has been seen, the filter runs at the rate it was configured for.
void assume_nominal_rate_without_time(platmod_one_euro_t* filter) {
    if (filter->last_time_s == 0.0 && filter->frequency_hz != filter->nominal_frequency_hz) {
        filter->frequency_hz = filter->nominal_frequency_hz;
    }
}

} // namespace

float one_euro_filter(platmod_one_euro_t* filter, float value, double time_s) {
    // Two samples with one time stamp say nothing about the rate; dividing by their zero distance would poison
    // the filter for good.
    if (filter->last_time_s != 0.0 && time_s > filter->last_time_s) {
        filter->frequency_hz = 1.0F / static_cast<float>(time_s - filter->last_time_s);
    }
    filter->last_time_s = time_s;
    assume_nominal_rate_without_time(filter);
    return one_euro_step(filter, value);
}

float one_euro_filter_fixed_rate(platmod_one_euro_t* filter, float value) {
    assume_nominal_rate_without_time(filter);
    return one_euro_step(filter, value);
}
