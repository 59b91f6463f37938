#include "engine/core/object.h"

namespace cove {

namespace detail {
void dropToken(LifeToken* t) {
    if (--t->weakCount == 0 && !t->alive) delete t;
}
}  // namespace detail

Object::~Object() {
    if (token_) {
        token_->alive = false;
        if (token_->weakCount == 0) delete token_;
    }
}

void Object::releaseRef() {
    assert(refs_ > 0);
    if (--refs_ == 0) delete this;
}

Object* Object::releaseAtFrameEnd() {
    FramePool::current().add(this);
    return this;
}

LifeToken* Object::lifeToken() {
    if (!token_) token_ = new LifeToken();
    return token_;
}

void FramePool::drain() {
    // Dropping one object may release others into this pool; keep going until empty.
    while (!objects_.empty()) {
        std::vector<Object*> batch;
        batch.swap(objects_);
        for (Object* o : batch) o->releaseRef();
    }
}

FramePool& FramePool::current() {
    thread_local FramePool pool;
    return pool;
}

}  // namespace cove
