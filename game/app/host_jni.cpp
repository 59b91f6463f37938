/*
 * Turns a method name and a signature into a static Java call. Both public calls take the same
 * path: check the signature, get the thread's environment from currentEnv, resolve class and
 * method through lookUp, make the call, then clear any exception it left. Failures come back as
 * nullopt or false. The object holds just the VM pointer and the class name, both const, so
 * threads calling at once share no changing state.
 */
#include "game/app/host_jni.h"

#include <cstring>

#include "engine/core/log.h"

namespace velvet {
namespace {

constexpr const char* kTag = "host";
constexpr jint kJniVersion = JNI_VERSION_1_6;

// Detaches, when its thread ends, a thread that a host call had to attach to the VM.
struct ThreadDetacher {
    JavaVM* vm = nullptr;
    ~ThreadDetacher() {
        if (vm) vm->DetachCurrentThread();
    }
};
// Stays empty on a thread the VM already knew, so such a thread is not detached from here.
thread_local ThreadDetacher t_detacher;

// Owns one JNI local reference for the length of a call.
template <typename T>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    // A thread attached from native code has no Java frame to return to, so references kept past
    // this point would pile up until it detaches.
    ~LocalRef() {
        if (ref_) env_->DeleteLocalRef(ref_);
    }
    // A copy would delete the same reference a second time.
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    T get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    JNIEnv* env_;
    T ref_;
};

// Clears a pending Java exception; true when there was one.
bool clearException(JNIEnv* env) {
    // Most JNI functions must not be called while an exception is pending, so this has to run
    // before the next one.
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

}  // namespace

JniHost::JniHost(JavaVM* vm, std::string hostClass) : vm_(vm), hostClass_(std::move(hostClass)) {}

std::optional<std::string> JniHost::callStringMethod(const char* name, const char* sig) {
    // Anything else would make the answer something other than a String.
    if (std::strcmp(sig, "()Ljava/lang/String;") != 0) {
        COVE_WARN(kTag, "%s%s is not a string getter; not called", name, sig);
        return std::nullopt;
    }
    JNIEnv* env = currentEnv();
    if (!env) return std::nullopt;
    jmethodID method = nullptr;
    LocalRef<jclass> cls(env, lookUp(env, name, sig, &method));
    if (!cls) return std::nullopt;

    LocalRef<jobject> answer(env, env->CallStaticObjectMethod(cls.get(), method));
    // Comes before the look at answer, because a returned value means nothing after a throw.
    if (clearException(env)) {
        COVE_WARN(kTag, "%s.%s threw; ignored", hostClass_.c_str(), name);
        return std::nullopt;
    }
    if (!answer) return std::nullopt;

    auto text = static_cast<jstring>(answer.get());
    const char* chars = env->GetStringUTFChars(text, nullptr);
    // Null means the VM could not provide the characters, which leaves an OutOfMemoryError
    // pending.
    if (!chars) {
        clearException(env);
        return std::nullopt;
    }
    // The copy must be made before the release, after which chars is no longer valid.
    std::string result(chars);
    env->ReleaseStringUTFChars(text, chars);
    return result;
}

bool JniHost::callIntMethod(const char* name, const char* sig, int arg) {
    // The argument goes through varargs, so the signature must match exactly what is passed.
    if (std::strcmp(sig, "(I)V") != 0) {
        COVE_WARN(kTag, "%s%s does not take one int; not called", name, sig);
        return false;
    }
    JNIEnv* env = currentEnv();
    if (!env) return false;
    jmethodID method = nullptr;
    LocalRef<jclass> cls(env, lookUp(env, name, sig, &method));
    if (!cls) return false;

    env->CallStaticVoidMethod(cls.get(), method, static_cast<jint>(arg));
    if (clearException(env)) {
        COVE_WARN(kTag, "%s.%s(%d) threw; ignored", hostClass_.c_str(), name, arg);
        return false;
    }
    return true;
}

// A JNIEnv belongs to one thread, so it is asked for on each call and not stored in the host.
JNIEnv* JniHost::currentEnv() {
    if (!vm_) return nullptr;
    JNIEnv* env = nullptr;
    const jint status = vm_->GetEnv(reinterpret_cast<void**>(&env), kJniVersion);
    if (status == JNI_OK) return env;
    if (status != JNI_EDETACHED) {
        COVE_WARN(kTag, "no JNI environment (status %d)", static_cast<int>(status));
        return nullptr;
    }
    // A writable array, since the JDK's header declares the name as a plain char pointer.
    char threadName[] = "VelvetHost";
    JavaVMAttachArgs args{kJniVersion, threadName, nullptr};
#ifdef __ANDROID__
    const jint attached = vm_->AttachCurrentThread(&env, &args);
#else
    const jint attached = vm_->AttachCurrentThread(reinterpret_cast<void**>(&env), &args);
#endif
    if (attached != JNI_OK) {
        COVE_WARN(kTag, "could not attach thread to the VM (status %d)", static_cast<int>(attached));
        return nullptr;
    }
    // Set after a successful attach only. Later calls on this thread get JNI_OK from GetEnv, so it
    // is attached once and detached once.
    t_detacher.vm = vm_;
    return env;
}

// On success the caller owns the returned local reference and method is set; on null there is
// nothing to release.
jclass JniHost::lookUp(JNIEnv* env, const char* name, const char* sig, jmethodID* method) {
    jclass cls = env->FindClass(hostClass_.c_str());
    if (!cls) {
        clearException(env);
        COVE_WARN(kTag, "host class %s not found; %s not called", hostClass_.c_str(), name);
        return nullptr;
    }
    *method = env->GetStaticMethodID(cls, name, sig);
    if (!*method) {
        // A failed lookup leaves a NoSuchMethodError pending, which would otherwise surface in the
        // thread's next JNI call.
        clearException(env);
        env->DeleteLocalRef(cls);
        COVE_WARN(kTag, "%s has no static %s%s; not called", hostClass_.c_str(), name, sig);
        return nullptr;
    }
    return cls;
}

}  // namespace velvet
