#pragma once
// The system's path of a pipe name, "\\.\pipe\NAME".

#include <cstddef>

#include "platform/pipe.h"

struct pipe_path {
    char text[256];
};

// Fails for a name longer than plat_pipe_name_max.
[[nodiscard]] bool pipe_path_of(const char* name, pipe_path* out);
