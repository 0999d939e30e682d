#pragma once
// MD5 and HMAC-MD5, for the one use the system has for them: answering a tracker's realm challenge.

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t md5_digest_bytes = 16;
inline constexpr std::size_t md5_block_bytes = 64;

struct md5_context {
    uint32_t lo; // bytes hashed so far: the low 29 bits here, the rest in hi
    uint32_t hi;
    uint32_t a, b, c, d;
    uint8_t buffer[md5_block_bytes]; // the tail that does not fill a block yet
    uint32_t block[16];
};

void md5_init(md5_context& context);
void md5_update(md5_context& context, std::span<const uint8_t> data);
// Writes the digest and wipes the context.
void md5_final(std::span<uint8_t, md5_digest_bytes> digest, md5_context& context);
// Hashes whole blocks straight from `data` (its size a multiple of 64); returns the byte behind the last one.
const uint8_t* md5_transform(md5_context& context, const uint8_t* data, std::size_t size);

// HMAC with MD5 over a 64-byte block. Every byte of the key counts, a terminating NUL included when the caller
// counts it; a key longer than a block is replaced by its digest.
void hmac_md5(std::span<const uint8_t> text, std::span<const uint8_t> key, std::span<uint8_t, md5_digest_bytes> digest);
