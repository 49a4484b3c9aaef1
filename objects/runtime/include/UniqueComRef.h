#pragma once
// Move-only counted reference to a COM interface: releases it when replaced
// or destroyed.

#include <unknwn.h>

#include <utility>

#include "UniqueAny.h"

namespace UniqueTraits {

template <class Interface>
struct Com {
    using Type = Interface*;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type p) noexcept { return p != nullptr; }
    static void Free(Type p) noexcept { p->Release(); }
};

} // namespace UniqueTraits

template <class Interface>
class UniqueComRef : public UniqueAny<UniqueTraits::Com<Interface>> {
public:
    using UniqueAny<UniqueTraits::Com<Interface>>::UniqueAny;
    Interface* operator->() const noexcept { return this->get(); }
};
