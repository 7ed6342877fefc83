#pragma once

#include <memory>

namespace trimora {

/// Gives a C library's object back with the library's own function.
template<auto Free>
struct FreedWith
{
    template<typename T>
    void operator()(T *object) const
    {
        Free(object);
    }
};

/// A C library's object owned as a unique_ptr: LibraryHandle<heif_context, heif_context_free>.
template<typename T, auto Free>
using LibraryHandle = std::unique_ptr<T, FreedWith<Free>>;

} // namespace trimora
