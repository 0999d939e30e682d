#pragma once
// The memory a request is built in. FlatBuffers' builder cannot survive an allocator that fails, so the send
// buffer is reserved for everything the request holds before building starts and handed over as the one block.
// Should the builder ask for more all the same, the reservation was wrong: it is given the memory from the
// context's allocator so that it can finish, and the request is refused afterwards with nothing sent.

#include <flatbuffers/flatbuffers.h>

#include <cstdint>

#include "context/api.h"
#include "service_protocol/onsp_context.h"

class onsp_request_block final : public flatbuffers::Allocator {
public:
    onsp_request_block(const onsp_buffer& block, const custom_alloc& alloc) : block_(block), alloc_(alloc) {}

    uint8_t* allocate(size_t size) override {
        if (!handed_out_ && size <= block_.capacity) {
            handed_out_ = true;
            return block_.bytes;
        }
        outgrown_ = true;
        // Null only when the application's allocator has nothing left either; the builder cannot be stopped.
        return static_cast<uint8_t*>(alloc_.malloc_func(alloc_.ctx, size));
    }
    void deallocate(uint8_t* block, size_t /*size*/) override {
        if (block != block_.bytes && block != nullptr) alloc_.free_func(alloc_.ctx, block);
    }

    // Whether the builder needed more than the block: the request must not go out.
    [[nodiscard]] bool outgrown() const { return outgrown_; }

private:
    onsp_buffer block_;
    custom_alloc alloc_;
    bool handed_out_ = false;
    bool outgrown_ = false;
};
