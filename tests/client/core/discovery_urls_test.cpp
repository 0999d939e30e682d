#include "client/core/discovery_urls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DiscoveryUrls, PrefixesMatchWithoutRegardToAsciiCase) {
    struct prefix_case {
        const char* name;
        const char* rest; // NULL: not of the prefix
    } cases[] = {
        {"ZORVA-abc", "abc"},   {"zorva-abc", "abc"}, {"ZoRvA-", ""},         {"ZORVA", nullptr},
        {"ZORVB-abc", nullptr}, {"", nullptr},        {"ZORVA_abc", nullptr},
    };
    for (const auto& c : cases) {
        const char* rest = discovery_after_prefix(c.name, "ZORVA-");
        if (c.rest == nullptr) {
            EXPECT_EQ(rest, nullptr) << c.name;
        } else {
            ASSERT_NE(rest, nullptr) << c.name;
            EXPECT_STREQ(rest, c.rest) << c.name;
        }
    }
}

TEST(DiscoveryUrls, AUrlStaysBelowItsLimit) {
    const std::string scheme = "zorva-ztp://";
    for (const std::size_t limit : {discovery_short_url_bytes, discovery_pipe_url_bytes}) {
        char url[discovery_pipe_url_bytes];
        const std::span<char> out(url, limit);
        // The longest name that fits leaves the URL one below the limit, room for its NUL.
        const std::string longest(limit - 1 - scheme.size(), 'n');
        ASSERT_TRUE(discovery_url_compose(out, scheme.c_str(), longest.c_str(), longest.size())) << limit;
        EXPECT_EQ(std::string(url), scheme + longest);
        url[0] = '\0';
        const std::string too_long = longest + "n";
        EXPECT_FALSE(discovery_url_compose(out, scheme.c_str(), too_long.c_str(), too_long.size())) << limit;
        EXPECT_EQ(url[0], '\0') << "nothing is written for a URL that does not fit";
    }
    // Only `length` characters of the rest are taken.
    char url[discovery_short_url_bytes];
    ASSERT_TRUE(discovery_url_compose(url, "vek-tcp://", "127.0.0.1 and more", 9));
    EXPECT_STREQ(url, "vek-tcp://127.0.0.1");
}

} // namespace
