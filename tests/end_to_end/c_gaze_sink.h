#pragma once
/* A gaze callback written in C, as an application in C would give it. */

#include <zorva/zorva_streams.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct c_gaze_sink_t {
    int count;
    zorva_gaze_point_t first;
    zorva_gaze_point_t last;
} c_gaze_sink_t;

void c_gaze_sink(const zorva_gaze_point_t* sample, void* sink);

#ifdef __cplusplus
}
#endif
