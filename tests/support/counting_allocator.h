#pragma once
// An allocator for tests: counts the blocks it hands out and can be told to fail a given request.

#include <zorva/zorva.h>

#include <atomic>
#include <cstdint>

class counting_allocator {
public:
    // Requests are numbered from 1. fail_at(n) fails request n only; fail_from(n) fails n and every later one.
    void fail_at(uint64_t request) { fail_at_ = request, fail_from_ = 0; }
    void fail_from(uint64_t request) { fail_from_ = request, fail_at_ = 0; }
    void fail_never() { fail_at_ = 0, fail_from_ = 0; }

    uint64_t requests() const { return requests_; }
    int64_t live_blocks() const { return live_blocks_; }
    int64_t live_bytes() const { return live_bytes_; }
    uint64_t failures() const { return failures_; }

    // The triple to hand to the library; it points at this object.
    custom_alloc triple() { return {this, &allocate, &release}; }

private:
    static void* allocate(void* ctx, uint64_t size);
    static void release(void* ctx, void* pointer);

    std::atomic<uint64_t> requests_{0};
    std::atomic<uint64_t> failures_{0};
    std::atomic<int64_t> live_blocks_{0};
    std::atomic<int64_t> live_bytes_{0};
    std::atomic<uint64_t> fail_at_{0};
    std::atomic<uint64_t> fail_from_{0};
};
