// Everything the library allocates comes from the application's allocator. The service protocol's message
// builder still names the global operator new, for a fallback that it never takes. Where the C++ runtime is linked
// into the library, its own operator new, which throws, would bring the runtime's exception machinery along, and
// with it code that runs when the library is loaded; these take its place. They never throw: a request they
// cannot serve ends the process, as a failed new does where there are no exceptions.

#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) std::abort();
    return block;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}
