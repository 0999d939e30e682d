#include "legacy_ztp/wire/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "wire_bytes.h"

namespace {

std::string to_hex(const uint8_t* digest) {
    std::string out;
    char two[3];
    for (std::size_t i = 0; i < md5_digest_bytes; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        out += two;
    }
    return out;
}

bytes text(const std::string& s) {
    return bytes(s.begin(), s.end());
}

std::string md5_of(const bytes& data) {
    md5_context context;
    md5_init(context);
    md5_update(context, data);
    uint8_t digest[md5_digest_bytes];
    md5_final(digest, context);
    return to_hex(digest);
}

std::string hmac_of(const bytes& data, const bytes& key) {
    uint8_t digest[md5_digest_bytes];
    hmac_md5(data, key, digest);
    return to_hex(digest);
}

TEST(Md5, GivesThePublishedDigests) {
    struct vector {
        const char* text;
        const char* digest;
    };
    // The test suite of RFC 1321, appendix A.5.
    const vector vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : vectors) EXPECT_EQ(md5_of(text(v.text)), v.digest) << '"' << v.text << '"';
}

TEST(Md5, SplitInputGivesTheSameDigestAtEveryCut) {
    // Cuts inside, at and across block boundaries exercise the buffered tail.
    bytes data(200);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::string whole = md5_of(data);
    for (std::size_t cut = 0; cut <= data.size(); ++cut) {
        md5_context context;
        md5_init(context);
        md5_update(context, {data.data(), cut});
        md5_update(context, {data.data() + cut, data.size() - cut});
        uint8_t digest[md5_digest_bytes];
        md5_final(digest, context);
        ASSERT_EQ(to_hex(digest), whole) << "cut at " << cut;
    }
}

TEST(Md5, FinalWipesTheContext) {
    md5_context context;
    md5_init(context);
    md5_update(context, text("secret"));
    uint8_t digest[md5_digest_bytes];
    md5_final(digest, context);
    const md5_context zero{};
    EXPECT_EQ(0, std::memcmp(&context, &zero, sizeof context));
}

TEST(HmacMd5, GivesThePublishedDigests) {
    struct vector {
        bytes key;
        bytes data;
        const char* digest;
    };
    // The HMAC-MD5 test cases of RFC 2202, section 2.
    const vector vectors[] = {
        {bytes(16, 0x0b), text("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
        {text("Jefe"), text("what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738"},
        {bytes(16, 0xaa), bytes(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6"},
        {hex("01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 17 18 19"), bytes(50, 0xcd),
         "697eaf0aca3a3aea3a75164746ffaa79"},
        {bytes(16, 0x0c), text("Test With Truncation"), "56461ef2342edc00f9bab995690efd4c"},
        {bytes(80, 0xaa), text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {bytes(80, 0xaa), text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    for (const auto& v : vectors) EXPECT_EQ(hmac_of(v.data, v.key), v.digest);
}

TEST(HmacMd5, KeysLongerThanABlockStandForTheirDigest) {
    const bytes key(80, 0x5a);
    uint8_t digest[md5_digest_bytes];
    md5_context context;
    md5_init(context);
    md5_update(context, key);
    md5_final(digest, context);
    const bytes challenge = text("challenge");
    EXPECT_EQ(hmac_of(challenge, key), hmac_of(challenge, bytes(digest, digest + md5_digest_bytes)));
}

TEST(HmacMd5, AnswersARealmChallengeWithTheWholeKey) {
    // A made-up realm key: 32 hexadecimal characters and its NUL, 33 bytes in all. Within a block the key is
    // zero-padded, so its NUL cannot change the digest; the values were computed independently.
    const std::string realm_key = "0123456789abcdef0123456789abcdef";
    const bytes key(realm_key.c_str(), realm_key.c_str() + realm_key.size() + 1);
    ASSERT_EQ(key.size(), 33u);
    EXPECT_EQ(hmac_of(hex("11 22 33 44"), key), "a8575b008d9736544acf2b7336c0f2c2");
    EXPECT_EQ(hmac_of({}, key), "eae937a2fce2d5bb7ac00c6bcbcbaca7"); // an empty challenge is still answered
}

} // namespace
