#include "corlane_ipc_service/property_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "corlane_protocol/clp_enums.h"

namespace {

struct cache_fixture : ::testing::Test {
    alignas(8) uint8_t storage[sif_context_size(1, 0, 0)] = {};
    sif_context* sif = nullptr;
    std::unique_ptr<property_cache_t> cache = std::make_unique<property_cache_t>();

    void SetUp() override {
        sif = sif_context_create(1, 0, 0, storage, sizeof storage);
        ASSERT_NE(sif, nullptr);
        ASSERT_TRUE(property_cache_create(sif, cache.get()));
    }
    void TearDown() override {
        property_cache_destroy(cache.get());
        sif_context_destroy(sif);
    }
};

TEST_F(cache_fixture, first_set_after_creation_or_invalidation_reports_itself_and_get_returns_the_last) {
    clp_property_value value{};
    value.enabled_eye = 2;
    EXPECT_TRUE(property_cache_set(cache.get(), CLP_PROPERTY_ENUM_ENABLED_EYE, &value));
    EXPECT_FALSE(property_cache_set(cache.get(), CLP_PROPERTY_ENUM_ENABLED_EYE, &value));
    value.enabled_eye = 1;
    EXPECT_FALSE(property_cache_set(cache.get(), CLP_PROPERTY_ENUM_ENABLED_EYE, &value));
    clp_property_value read{};
    ASSERT_TRUE(property_cache_get(cache.get(), CLP_PROPERTY_ENUM_ENABLED_EYE, &read));
    EXPECT_EQ(read.enabled_eye, 1U);
    property_cache_invalidate(cache.get(), CLP_PROPERTY_ENUM_ENABLED_EYE);
    EXPECT_FALSE(property_cache_get(cache.get(), CLP_PROPERTY_ENUM_ENABLED_EYE, &read));
    EXPECT_TRUE(property_cache_set(cache.get(), CLP_PROPERTY_ENUM_ENABLED_EYE, &value));
}

TEST_F(cache_fixture, ids_without_a_slot_store_nothing_and_clear_forgets_every_value) {
    clp_property_value value{};
    std::strcpy(value.device_name, "tracker");
    clp_property_value untouched{};
    untouched.calibration_id = 77;
    EXPECT_FALSE(property_cache_get(cache.get(), CLP_PROPERTY_ENUM_DEVICE_NAME, &untouched));
    EXPECT_EQ(untouched.calibration_id, 77U);
    for (uint32_t id : {0U, 20U, 1000U}) {
        EXPECT_TRUE(property_cache_set(cache.get(), id, &value)) << id;
        EXPECT_TRUE(property_cache_set(cache.get(), id, &value)) << id;
        EXPECT_FALSE(property_cache_get(cache.get(), id, &untouched)) << id;
    }
    EXPECT_TRUE(property_cache_set(cache.get(), CLP_PROPERTY_ENUM_DEVICE_NAME, &value));
    EXPECT_TRUE(property_cache_set(cache.get(), CLP_PROPERTY_ENUM_CALIBRATION_STIMULUS_POINTS, &value));
    property_cache_clear(cache.get());
    EXPECT_FALSE(property_cache_get(cache.get(), CLP_PROPERTY_ENUM_DEVICE_NAME, &untouched));
    EXPECT_FALSE(property_cache_get(cache.get(), CLP_PROPERTY_ENUM_CALIBRATION_STIMULUS_POINTS, &untouched));
}

} // namespace
