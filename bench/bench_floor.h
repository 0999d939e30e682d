#pragma once
// The floor: the least any receiver of these samples must do. A plain TCP connection to the sender, which
// subscribes to gaze like any client and then, per sample, waits in poll, takes the bytes with recv and reads the
// sample's stamp; nothing is parsed beyond it and nothing is delivered anywhere.

#include <cstdint>
#include <string>

#include "bench_stats.h"

// Receives `warmup` samples unmeasured, then `samples` measured ones, at whatever rate the sender streams. False
// with a reason when the connection or the subscription fails, or the samples stop coming for two seconds.
[[nodiscard]] bool bench_floor_round(const std::string& address, uint32_t warmup, uint32_t samples, bench_round& out,
                                     std::string& error);
