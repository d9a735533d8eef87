#pragma once
// Weak references to scene objects and components: a reference to something that
// has been removed reads as none instead of dangling.

#include <memory>

struct LifeToken {};

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    template <typename U>
    Ref(U* target) { Reset(target); }
    template <typename U>
    Ref(const Ref<U>& other) : pointer(other.pointer), life(other.life) {}

    template <typename U>
    void Reset(U* target) {
        if (target) {
            pointer = target;
            life = target->Life();
        } else {
            pointer = nullptr;
            life.reset();
        }
    }
    T* Get() const { return life.expired() ? nullptr : pointer; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* o) const { return Get() == o; }

private:
    template <typename U>
    friend class Ref;
    T* pointer = nullptr;
    std::weak_ptr<LifeToken> life;
};
