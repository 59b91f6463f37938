#pragma once
// Reference-counted objects, strong and weak handles, and the per-frame
// release pool that lets factories hand back objects nobody owns yet.

#include <atomic>
#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

namespace cove {

class Object;

/// Shared liveness flag that outlives the object it watches; weak handles read it.
struct LifeToken {
    std::uint32_t weakCount = 0;
    bool alive = true;
};

/// Base of every engine object with shared ownership: an intrusive count plus weak handles.
/// Objects start with one reference; `releaseAtFrameEnd` hands that reference to the frame pool.
class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    /// Destroys the object; weak handles to it read as empty from now on.
    virtual ~Object();

    /// Takes one more reference.
    void addRef() { ++refs_; }
    /// Drops one reference; the object is deleted when none is left.
    void releaseRef();
    /// Gives one reference to the current frame pool, which drops it when the frame ends.
    Object* releaseAtFrameEnd();
    /// Number of references held right now.
    std::uint32_t refCount() const { return refs_; }

    /// The liveness token used by weak handles (made on first use).
    LifeToken* lifeToken();

private:
    std::uint32_t refs_ = 1;
    LifeToken* token_ = nullptr;
};

/// Strong handle: holds one reference for as long as it lives.
template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    /// Takes a new reference to `p` (the caller keeps its own).
    Ptr(T* p) : p_(p) {
        if (p_) p_->addRef();
    }
    Ptr(const Ptr& o) : p_(o.p_) {
        if (p_) p_->addRef();
    }
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    Ptr(const Ptr<U>& o) : p_(o.get()) {
        if (p_) p_->addRef();
    }
    ~Ptr() {
        if (p_) p_->releaseRef();
    }
    Ptr& operator=(Ptr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    /// Wraps a fresh object without adding a reference (takes over its initial one).
    static Ptr adopt(T* p) {
        Ptr r;
        r.p_ = p;
        return r;
    }

    T* get() const { return p_; }
    T* operator->() const {
        assert(p_);
        return p_;
    }
    T& operator*() const {
        assert(p_);
        return *p_;
    }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const Ptr& o) const { return p_ == o.p_; }
    bool operator==(const T* o) const { return p_ == o; }
    void reset() { Ptr().swap(*this); }
    void swap(Ptr& o) noexcept { std::swap(p_, o.p_); }

private:
    T* p_ = nullptr;
};

/// Makes an object and hands its initial reference to the caller's Ptr.
template <class T, class... A>
Ptr<T> make(A&&... args) {
    return Ptr<T>::adopt(new T(std::forward<A>(args)...));
}

/// Weak handle: never keeps the object alive; `get` is null once it is gone.
template <class T>
class Weak {
public:
    Weak() = default;
    Weak(T* p) { assign(p); }
    Weak(const Ptr<T>& p) { assign(p.get()); }
    Weak(const Weak& o) { assign(o.get()); }
    Weak& operator=(const Weak& o) {
        if (this != &o) {
            clear();
            assign(o.get());
        }
        return *this;
    }
    Weak& operator=(T* p) {
        clear();
        assign(p);
        return *this;
    }
    ~Weak() { clear(); }

    /// The object, or null when it has been destroyed (or was never set).
    T* get() const { return (token_ && token_->alive) ? p_ : nullptr; }
    bool expired() const { return get() == nullptr; }
    /// Takes a strong handle when the object is still alive.
    Ptr<T> lock() const { return Ptr<T>(get()); }

private:
    void assign(T* p) {
        if (!p) return;
        p_ = p;
        token_ = static_cast<Object*>(p)->lifeToken();
        ++token_->weakCount;
    }
    void clear();
    T* p_ = nullptr;
    LifeToken* token_ = nullptr;
};

namespace detail {
void dropToken(LifeToken* t);
}

template <class T>
void Weak<T>::clear() {
    if (token_) detail::dropToken(token_);
    token_ = nullptr;
    p_ = nullptr;
}

/// Holds references handed over during a frame and drops them when the frame ends.
class FramePool {
public:
    /// Adds a reference to drop at the next `drain`.
    void add(Object* o) { objects_.push_back(o); }
    /// Drops every held reference; objects released while draining are dropped too.
    void drain();
    /// Number of references waiting.
    std::size_t size() const { return objects_.size(); }
    ~FramePool() { drain(); }

    /// The pool that `Object::releaseAtFrameEnd` uses (one per thread).
    static FramePool& current();

private:
    std::vector<Object*> objects_;
};

}  // namespace cove
