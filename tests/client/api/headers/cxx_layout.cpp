// The records as a C++ compiler lays them out, under the library's own strictest warnings.
#include <cstddef>

#include "all_headers.h"

#define LAYOUT_SIZE(type, bytes) static_assert(sizeof(type) == (bytes), "size of " #type);
#define LAYOUT_OFFSET(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), "offset of " #type "." #field);

#include "layout_cases.h"

// The checks are all made while compiling; running the program only shows that it was built and links.
int main() {
    return 0;
}
