#pragma once
// The security of every pipe we serve: the world may connect, read and write data and attributes, and nothing
// more; above all it may not add instances of the pipe, change its security or take it over. The pipe's owner,
// this process's user, may also add instances, which a server needs for its second client slot.

#include <windows.h>

struct pipe_security {
    alignas(4) unsigned char world_sid[12];
    alignas(4) unsigned char owner_sid[12];
    alignas(8) unsigned char access_list[48];
    SECURITY_DESCRIPTOR descriptor;
};

// Builds the descriptor inside `security`, which must not move afterwards; nothing is allocated. False when the
// system refuses a step; the pipe then gets the process's default security.
[[nodiscard]] bool pipe_security_build(pipe_security* security);
