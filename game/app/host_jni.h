#pragma once
// The phone's host bridge: calls the Java host activity's static methods through JNI.
// Only jni.h is needed to build it; the JVM itself comes from whoever hosts the game.

#include <jni.h>

#include <string>

#include "game/app/host_bridge.h"

namespace velvet {

/// Calls static methods of one Java class through a JavaVM. Each call gets the calling thread's JNIEnv
/// (attaching the thread if it isn't yet, and detaching it again when the thread ends), finds the class and
/// the method afresh, calls it, clears any Java exception and releases every local reference it made.
/// A missing class or method calls nothing. Safe to call from any thread.
class JniHost final : public HostBridge {
public:
    /// Calls go to hostClass (JNI path form, e.g. kHostActivityClass) inside vm; a null vm calls nothing.
    JniHost(JavaVM* vm, std::string hostClass);

    /// Calls a static "()Ljava/lang/String;"-shaped method; nullopt when missing, thrown, null, or sig has another
    /// shape.
    std::optional<std::string> callStringMethod(const char* name, const char* sig) override;
    /// Calls a static "(I)V" method with arg; false when missing, thrown, or sig has another shape.
    bool callIntMethod(const char* name, const char* sig, int arg) override;

    /// The class the calls go to.
    const std::string& hostClass() const { return hostClass_; }

private:
    JNIEnv* currentEnv();
    jclass lookUp(JNIEnv* env, const char* name, const char* sig, jmethodID* method);

    JavaVM* const vm_;
    const std::string hostClass_;
};

}  // namespace velvet
