#pragma once
// The records the processing loop builds from ring entries, with the callback and data mutexes held.

#include "legacy_ztp/platmod/platmod_internal.h"

// Every record of the gaze sample at `index` of the gaze ring, to each set slot.
void emit_gaze_sample(platmod_t* p, int32_t index);
// One notification to the slot its type feeds.
void emit_notification(platmod_t* p, const tracker_notification& n);
// Every ring to its slot, with the callback and data mutexes held.
void drain_rings(platmod_t* p);
