#include "legacy_ztp/wire/md5.h"

#include <cstring>

#include "legacy_ztp/wire/little_endian.h"

namespace {

constexpr uint32_t low_count_mask = 0x1FFFFFFF; // the byte count's low 29 bits, which give 32 bits of bit count

// The sines of RFC 1321, one per step.
constexpr uint32_t sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation of each step, four per round.
constexpr uint32_t rotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr uint32_t rotate_left(uint32_t x, uint32_t n) {
    return x << n | x >> (32 - n);
}

void hash_block(md5_context& context, const uint8_t* data) {
    for (int i = 0; i < 16; ++i) context.block[i] = ztp_get_le32(data + 4 * i);
    uint32_t a = context.a;
    uint32_t b = context.b;
    uint32_t c = context.c;
    uint32_t d = context.d;
    for (uint32_t step = 0; step < 64; ++step) {
        const uint32_t round = step / 16;
        uint32_t mix = 0;
        uint32_t word = 0;
        switch (round) {
        case 0: mix = (b & c) | (~b & d), word = step; break;
        case 1: mix = (d & b) | (~d & c), word = (5 * step + 1) % 16; break;
        case 2: mix = b ^ c ^ d, word = (3 * step + 5) % 16; break;
        default: mix = c ^ (b | ~d), word = (7 * step) % 16; break;
        }
        const uint32_t next = b + rotate_left(a + mix + sines[step] + context.block[word], rotations[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    context.a += a;
    context.b += b;
    context.c += c;
    context.d += d;
}

void md5(std::span<const uint8_t> first, std::span<const uint8_t> second, std::span<uint8_t, md5_digest_bytes> out) {
    md5_context context;
    md5_init(context);
    md5_update(context, first);
    md5_update(context, second);
    md5_final(out, context);
}

} // namespace

void md5_init(md5_context& context) {
    std::memset(&context, 0, sizeof context);
    context.a = 0x67452301;
    context.b = 0xefcdab89;
    context.c = 0x98badcfe;
    context.d = 0x10325476;
}

void md5_update(md5_context& context, std::span<const uint8_t> data) {
    const std::size_t used = context.lo % md5_block_bytes;
    const uint64_t sum = uint64_t{context.lo} + (data.size() & low_count_mask);
    context.lo = static_cast<uint32_t>(sum & low_count_mask);
    context.hi += static_cast<uint32_t>((uint64_t{data.size()} >> 29) + (sum >> 29));

    const uint8_t* next = data.data();
    std::size_t left = data.size();
    if (used > 0) {
        const std::size_t fill = md5_block_bytes - used;
        if (left < fill) {
            if (left > 0) std::memcpy(context.buffer + used, next, left);
            return;
        }
        std::memcpy(context.buffer + used, next, fill);
        hash_block(context, context.buffer);
        next += fill;
        left -= fill;
    }
    const std::size_t whole = left - left % md5_block_bytes;
    next = md5_transform(context, next, whole);
    left -= whole;
    if (left > 0) std::memcpy(context.buffer, next, left);
}

const uint8_t* md5_transform(md5_context& context, const uint8_t* data, std::size_t size) {
    for (std::size_t done = 0; done + md5_block_bytes <= size; done += md5_block_bytes)
        hash_block(context, data + done);
    return data + size - size % md5_block_bytes;
}

void md5_final(std::span<uint8_t, md5_digest_bytes> digest, md5_context& context) {
    uint8_t length[8];
    ztp_put_le32(length, context.lo << 3);
    ztp_put_le32(length + 4, context.hi);
    // A one bit, zeros up to 56 bytes into the last block, then the bit length.
    constexpr uint8_t padding[md5_block_bytes] = {0x80};
    const std::size_t used = context.lo % md5_block_bytes;
    const std::size_t pad = used < 56 ? 56 - used : 120 - used;
    md5_update(context, {padding, pad});
    md5_update(context, length);
    ztp_put_le32(digest.data(), context.a);
    ztp_put_le32(digest.data() + 4, context.b);
    ztp_put_le32(digest.data() + 8, context.c);
    ztp_put_le32(digest.data() + 12, context.d);
    std::memset(&context, 0, sizeof context);
}

void hmac_md5(std::span<const uint8_t> text, std::span<const uint8_t> key,
              std::span<uint8_t, md5_digest_bytes> digest) {
    uint8_t padded[md5_block_bytes] = {};
    if (key.size() > md5_block_bytes) {
        md5(key, {}, std::span<uint8_t, md5_digest_bytes>(padded, md5_digest_bytes));
    } else if (!key.empty()) {
        std::memcpy(padded, key.data(), key.size());
    }
    uint8_t inner_key[md5_block_bytes];
    uint8_t outer_key[md5_block_bytes];
    for (std::size_t i = 0; i < md5_block_bytes; ++i) {
        inner_key[i] = static_cast<uint8_t>(padded[i] ^ 0x36);
        outer_key[i] = static_cast<uint8_t>(padded[i] ^ 0x5C);
    }
    uint8_t inner[md5_digest_bytes];
    md5(inner_key, text, inner);
    md5(outer_key, inner, digest);
    // The key's material stays on no stack.
    std::memset(padded, 0, sizeof padded);
    std::memset(inner_key, 0, sizeof inner_key);
    std::memset(outer_key, 0, sizeof outer_key);
}
