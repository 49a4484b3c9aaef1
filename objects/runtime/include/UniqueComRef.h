#pragma once
// Move-only counted reference to a COM interface: releases it when replaced
// or destroyed.

#include <unknwn.h>

#include <utility>

template <class Interface>
class UniqueComRef {
public:
    UniqueComRef() noexcept = default;
    explicit UniqueComRef(Interface* owned) noexcept : value(owned) {}
    UniqueComRef(const UniqueComRef&) = delete;
    UniqueComRef& operator=(const UniqueComRef&) = delete;
    UniqueComRef(UniqueComRef&& other) noexcept : value(other.release()) {}
    UniqueComRef& operator=(UniqueComRef&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueComRef() { reset(); }

    Interface* get() const noexcept { return value; }
    explicit operator bool() const noexcept { return value != nullptr; }
    Interface* operator->() const noexcept { return value; }

    Interface* release() noexcept { return std::exchange(value, nullptr); }

    void reset(Interface* owned = nullptr) noexcept
    {
        Interface* old = std::exchange(value, owned);
        if (old) old->Release();
    }

    Interface** put() noexcept
    {
        reset();
        return &value;
    }

private:
    Interface* value = nullptr;
};
