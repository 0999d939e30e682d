/* The records as a C99 compiler lays them out. C99 has no static assertion: an array of negative size stands in,
 * and the compiler names the failing line of layout_cases.h. */
#include <stddef.h>

#include "all_headers.h"

#define LAYOUT_JOIN(a, b) a##b
#define LAYOUT_NAME(line) LAYOUT_JOIN(layout_check_, line)
#define LAYOUT_CHECK(condition) typedef char LAYOUT_NAME(__LINE__)[(condition) ? 1 : -1];
#define LAYOUT_SIZE(type, bytes) LAYOUT_CHECK(sizeof(type) == (bytes))
#define LAYOUT_OFFSET(type, field, offset) LAYOUT_CHECK(offsetof(type, field) == (offset))

#include "layout_cases.h"
