/*
 * Keeps the first and latest sample; `count` must start at zero.
 */
#include "c_gaze_sink.h"

void c_gaze_sink(const zorva_gaze_point_t* sample, void* user) {
    c_gaze_sink_t* sink = (c_gaze_sink_t*)user;
    if (sink->count == 0) sink->first = *sample;
    sink->last = *sample;
    ++sink->count;
}
