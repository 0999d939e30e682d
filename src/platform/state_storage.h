#pragma once
// Back-end state inside the opaque storage of the platform's caller-memory objects. Both back ends use it;
// nothing outside this folder should.

#include <cstddef>
#include <new>

// The state of type T that `object` holds. Its storage is an aligned byte array, which may hold any object that
// fits; create and clear functions construct T there.
template <typename T, typename Object>
[[nodiscard]] T* state_of(Object* object) {
    static_assert(sizeof(T) <= sizeof(object->storage), "the state must fit in the object's storage");
    static_assert(alignof(T) <= alignof(Object), "the state must not need more alignment than the storage");
    return std::launder(reinterpret_cast<T*>(object->storage));
}

template <typename T, typename Object>
[[nodiscard]] const T* state_of(const Object* object) {
    static_assert(sizeof(T) <= sizeof(object->storage), "the state must fit in the object's storage");
    static_assert(alignof(T) <= alignof(Object), "the state must not need more alignment than the storage");
    return std::launder(reinterpret_cast<const T*>(object->storage));
}

// Constructs a fresh T in `object`'s storage.
template <typename T, typename Object>
T* state_reset(Object* object) {
    static_assert(sizeof(T) <= sizeof(object->storage), "the state must fit in the object's storage");
    return new (object->storage) T{};
}
