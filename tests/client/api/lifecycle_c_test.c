/* The lifecycle functions as a C99 application sees them: through the public header and the shared library. */
#include <zorva/zorva.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;
static int checks = 0;

#define CHECK(condition)                                                                  \
    do {                                                                                  \
        ++checks;                                                                         \
        if (!(condition)) {                                                               \
            ++failures;                                                                   \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
        }                                                                                 \
    } while (0)

typedef struct counting_allocator {
    int requests;
    int live_blocks;
    int fail; /* nonzero: every request fails */
} counting_allocator;

static void* counting_malloc(void* ctx, uint64_t size) {
    counting_allocator* self = (counting_allocator*)ctx;
    void* block;
    ++self->requests;
    if (self->fail) return NULL;
    block = malloc((size_t)size);
    if (block != NULL) ++self->live_blocks;
    return block;
}

static void counting_free(void* ctx, void* pointer) {
    counting_allocator* self = (counting_allocator*)ctx;
    if (pointer == NULL) return;
    --self->live_blocks;
    free(pointer);
}

typedef struct line_counter {
    int lines;
} line_counter;

static void count_line(void* log_context, uint32_t level, const char* text) {
    (void)level;
    (void)text;
    ++((line_counter*)log_context)->lines;
}

static void create_and_destroy_with_and_without_callbacks(void) {
    counting_allocator allocator = {0, 0, 0};
    line_counter counter = {0};
    const custom_alloc triple = {&allocator, counting_malloc, counting_free};
    const custom_log log = {&counter, count_line};
    zorva_api_t* api = NULL;

    CHECK(zorva_api_create(&api, NULL, NULL) == ZORVA_ERROR_NO_ERROR);
    CHECK(api != NULL);
    CHECK(zorva_api_destroy(api) == ZORVA_ERROR_NO_ERROR);

    api = NULL;
    CHECK(zorva_api_create(&api, &triple, &log) == ZORVA_ERROR_NO_ERROR);
    CHECK(api != NULL);
    CHECK(allocator.live_blocks == 1);
    CHECK(zorva_api_destroy(api) == ZORVA_ERROR_NO_ERROR);
    CHECK(allocator.live_blocks == 0);
    CHECK(counter.lines == 0);

    api = NULL;
    CHECK(zorva_api_create(&api, &triple, NULL) == ZORVA_ERROR_NO_ERROR);
    CHECK(zorva_api_destroy(api) == ZORVA_ERROR_NO_ERROR);
    CHECK(zorva_api_create(&api, NULL, &log) == ZORVA_ERROR_NO_ERROR);
    CHECK(zorva_api_destroy(api) == ZORVA_ERROR_NO_ERROR);
    CHECK(allocator.live_blocks == 0);
}

static void refuses_incomplete_arguments(void) {
    counting_allocator allocator = {0, 0, 0};
    line_counter counter = {0};
    const custom_alloc no_free = {&allocator, counting_malloc, NULL};
    const custom_alloc no_malloc = {&allocator, NULL, counting_free};
    const custom_log no_func = {&counter, NULL};
    const custom_alloc failing = {&allocator, counting_malloc, counting_free};
    zorva_api_t* untouched = (zorva_api_t*)&allocator;
    zorva_api_t* api = untouched;

    CHECK(zorva_api_create(NULL, NULL, NULL) == ZORVA_ERROR_INVALID_PARAMETER);
    CHECK(zorva_api_create(&api, &no_free, NULL) == ZORVA_ERROR_INVALID_PARAMETER);
    CHECK(zorva_api_create(&api, &no_malloc, NULL) == ZORVA_ERROR_INVALID_PARAMETER);
    CHECK(zorva_api_create(&api, NULL, &no_func) == ZORVA_ERROR_INVALID_PARAMETER);
    CHECK(api == untouched);
    CHECK(allocator.requests == 0);

    allocator.fail = 1;
    CHECK(zorva_api_create(&api, &failing, NULL) == ZORVA_ERROR_ALLOCATION_FAILED);
    CHECK(api == NULL);
    CHECK(allocator.requests == 1);
    CHECK(allocator.live_blocks == 0);

    CHECK(zorva_api_destroy(NULL) == ZORVA_ERROR_INVALID_PARAMETER);
}

static void reports_version_and_messages(void) {
    zorva_version_t version = {0, 0, 0, 0};
    CHECK(zorva_get_api_version(&version) == ZORVA_ERROR_NO_ERROR);
    CHECK(version.major == 4 && version.minor == 1 && version.revision == 0 && version.build == 3);
    CHECK(zorva_get_api_version(NULL) == ZORVA_ERROR_INVALID_PARAMETER);

    CHECK(strcmp(zorva_error_message(ZORVA_ERROR_NO_ERROR), "No error.") == 0);
    CHECK(strcmp(zorva_error_message(ZORVA_ERROR_CALLBACK_IN_PROGRESS),
                 "API usage error: An API function was called from within an API callback.") == 0);
    CHECK(strcmp(zorva_error_message((zorva_error_t)21), "Undefined error (0x15). Please contact support.") == 0);
    CHECK(strcmp(zorva_error_message((zorva_error_t)19), "Undefined error (0x13). Please contact support.") == 0);
    CHECK(strcmp(zorva_error_message((zorva_error_t)0x4d), "Undefined error (0x4d). Please contact support.") == 0);
}

int main(void) {
    create_and_destroy_with_and_without_callbacks();
    refuses_incomplete_arguments();
    reports_version_and_messages();
    printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
