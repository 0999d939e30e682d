#pragma once
// Where a pipe name lives on Linux: the abstract AF_UNIX address "zorva-pipe/NAME", and which names are served.

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>

struct pipe_address {
    sockaddr_un address;
    socklen_t size;
    bool shortened; // the name did not fit and ends in a hash; such names are not listed
};

// Fails for a name longer than plat_pipe_name_max.
[[nodiscard]] bool pipe_address_of(const char* name, pipe_address* out);

// The name as the address holds it (shortened where it had to be), not terminated.
void pipe_address_name(const pipe_address& where, const char** name, std::size_t* length);

// Whether two names of `length` characters are equal without regard to ASCII case, as Windows compares them.
[[nodiscard]] bool pipe_names_match(const char* a, const char* b, std::size_t length);

// Calls `fn` with the name of every served pipe whose address the listing shows, shortened ones included; false
// from `fn` ends the walk. False when the listing cannot be read.
using served_name_fn = bool (*)(const char* name, std::size_t length, void* user);
[[nodiscard]] bool pipe_walk_served(served_name_fn fn, void* user);

// Whether `name` is a shortened one, as pipe_address_of makes them.
[[nodiscard]] bool pipe_name_is_shortened(const char* name, std::size_t length);

// The served name equal to `name` without regard to ASCII case, copied into `out` (plat_pipe_name_max + 1 bytes).
[[nodiscard]] bool pipe_find_served(const char* name, char* out);
