#pragma once
// The security of every pipe we serve: the world may connect, read and write data and attributes, and nothing
// more; above all it may not add instances of the pipe, change its security or take it over.

#include <windows.h>

struct pipe_security {
    alignas(8) unsigned char world_sid[16];
    alignas(8) unsigned char access_list[32];
    SECURITY_DESCRIPTOR descriptor;
};

// Builds the descriptor inside `security`, which must not move afterwards; nothing is allocated. False when the
// system refuses a step; the pipe then gets the process's default security.
[[nodiscard]] bool pipe_security_build(pipe_security* security);
