#include <gtest/gtest.h>
#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/log.h"
#include "game/app/build_settings.h"
#include "game/app/host_jni.h"
#include "game/app/root.h"
#include "game/app/shell_hooks.h"

#if defined(__SANITIZE_ADDRESS__)
#define VC_HOST_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VC_HOST_TEST_ASAN 1
#endif
#endif

#ifdef VC_HOST_TEST_ASAN
// The JVM shares the process with the address sanitizer. It takes SIGSEGV on purpose (safepoint
// polls, null checks in compiled code), so the sanitizer must leave that signal to it, and what the
// JVM still holds at exit is not ours to report.
extern "C" const char* __asan_default_options() { return "handle_segv=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libjvm.so\nleak:libjava.so\n"; }
#endif

namespace {

constexpr const char* kPartialClass = "com/brivanta/velvetcove/PartialActivity";
constexpr const char* kMissingClass = "com/brivanta/velvetcove/NoSuchActivity";
constexpr const char* kJavaUniqueId = "java-host-42";  // AppActivity.UNIQUE_ID
constexpr const char* kAttachedThreadName = "VelvetHost";

// Everything the VM prints, -Xcheck:jni warnings included, lands here instead of on stdout.
std::mutex g_vmOutputMutex;
std::string g_vmOutput;

jint JNICALL captureVmOutput(FILE*, const char* format, va_list args) {
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length <= 0) return length;
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    std::lock_guard lock(g_vmOutputMutex);
    g_vmOutput += text;
    return length;
}

std::string vmOutput() {
    std::lock_guard lock(g_vmOutputMutex);
    return g_vmOutput;
}

void clearVmOutput() {
    std::lock_guard lock(g_vmOutputMutex);
    g_vmOutput.clear();
}

// One VM per process, made on first use and kept to the end: a process can't make a second.
JavaVM* sharedVm() {
    static JavaVM* const vm = [] {
        std::string classPath = std::string("-Djava.class.path=") + VC_HOST_CLASSES_DIR;
        JavaVMOption options[] = {
            {classPath.data(), nullptr},
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {const_cast<char*>("-Xmx64m"), nullptr},
            {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
            {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&captureVmOutput)},
        };
        JavaVMInitArgs args{JNI_VERSION_1_8, static_cast<jint>(std::size(options)), options, JNI_FALSE};
        JavaVM* created = nullptr;
        JNIEnv* env = nullptr;
        if (JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&env), &args) != JNI_OK)
            return static_cast<JavaVM*>(nullptr);
        return created;
    }();
    return vm;
}

JNIEnv* envOf(JavaVM* vm) {
    JNIEnv* env = nullptr;
    return vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK ? env : nullptr;
}

// The test's own reads of the Java side; they release everything they make, like the bridge must.
jclass findOrFail(JNIEnv* env, const char* cls) {
    jclass found = env->FindClass(cls);
    if (!found) {
        env->ExceptionClear();
        ADD_FAILURE() << "test host class missing: " << cls;
    }
    return found;
}

std::string javaCalls(JNIEnv* env, const char* cls) {
    jclass c = findOrFail(env, cls);
    if (!c) return "<no class>";
    jmethodID m = env->GetStaticMethodID(c, "calls", "()Ljava/lang/String;");
    auto answer = static_cast<jstring>(env->CallStaticObjectMethod(c, m));
    EXPECT_FALSE(env->ExceptionCheck());
    std::string result;
    if (answer) {
        const char* chars = env->GetStringUTFChars(answer, nullptr);
        result = chars;
        env->ReleaseStringUTFChars(answer, chars);
        env->DeleteLocalRef(answer);
    }
    env->DeleteLocalRef(c);
    return result;
}

void resetJavaCalls(JNIEnv* env, const char* cls) {
    jclass c = findOrFail(env, cls);
    if (!c) return;
    env->CallStaticVoidMethod(c, env->GetStaticMethodID(c, "reset", "()V"));
    EXPECT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(c);
}

int liveThreadsNamed(JNIEnv* env, const char* name) {
    jclass c = findOrFail(env, velvet::kHostActivityClass);
    if (!c) return -1;
    jmethodID m = env->GetStaticMethodID(c, "threadsNamed", "(Ljava/lang/String;)I");
    jstring javaName = env->NewStringUTF(name);
    const jint count = env->CallStaticIntMethod(c, m, javaName);
    EXPECT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(javaName);
    env->DeleteLocalRef(c);
    return count;
}

class HostJni : public ::testing::Test {
protected:
    void SetUp() override {
        vm_ = sharedVm();
        ASSERT_NE(vm_, nullptr) << "could not start a JVM";
        env_ = envOf(vm_);
        ASSERT_NE(env_, nullptr);
        resetJavaCalls(env_, velvet::kHostActivityClass);
        resetJavaCalls(env_, kPartialClass);
        clearVmOutput();
        // Missing methods are logged on every call; keep the thousands of them out of the test output.
        previousSink_ = cove::setLogSink([](cove::LogLevel, const std::string&, const std::string&) {});
    }
    void TearDown() override { cove::setLogSink(previousSink_); }

    JavaVM* vm_ = nullptr;
    JNIEnv* env_ = nullptr;
    cove::LogSink previousSink_;
};

TEST_F(HostJni, RootCallsReachTheJavaHostInOrder) {
    velvet::JniHost host(vm_, velvet::kHostActivityClass);
    velvet::ShellHooks hooks({.host = &host});

    velvet::Root root;
    root.loadAds(velvet::kInterstitialAd);
    root.showAds(velvet::kInterstitialAd);
    root.hideAds(velvet::kBannerAd);

    EXPECT_EQ(javaCalls(env_, velvet::kHostActivityClass), "getUniqueID,loadAd:2,showAd:2,hideAd:1");
    EXPECT_EQ(root.uniqueId, kJavaUniqueId);
    EXPECT_FALSE(env_->ExceptionCheck());
    EXPECT_EQ(vmOutput(), "");
}

TEST_F(HostJni, MissingThrowingOrNullAnsweringMethodsLeaveTheRestWorking) {
    velvet::JniHost host(vm_, kPartialClass);
    velvet::ShellHooks hooks({.host = &host});

    velvet::Root root;  // getUniqueID answers null
    EXPECT_EQ(root.uniqueId, "1234567890");
    root.loadAds(velvet::kBannerAd);
    root.showAds(velvet::kInterstitialAd);  // no such method
    root.hideAds(velvet::kBannerAd);        // throws
    root.loadAds(velvet::kInterstitialAd);

    EXPECT_EQ(javaCalls(env_, kPartialClass), "getUniqueID,loadAd:1,hideAd:1,loadAd:2");
    EXPECT_FALSE(host.callIntMethod("showAd", "(I)V", 1));
    EXPECT_FALSE(host.callIntMethod("hideAd", "(I)V", 1));
    EXPECT_TRUE(host.callIntMethod("loadAd", "(I)V", 1));
    // A signature of another shape can't be called safely with one int, so it isn't called at all.
    EXPECT_FALSE(host.callIntMethod("loadAd", "(J)V", 3));
    EXPECT_EQ(host.callStringMethod("loadAd", "(I)V"), std::nullopt);
    EXPECT_EQ(javaCalls(env_, kPartialClass), "getUniqueID,loadAd:1,hideAd:1,loadAd:2,hideAd:1,loadAd:1");
    EXPECT_FALSE(env_->ExceptionCheck());
    EXPECT_EQ(vmOutput(), "");
}

TEST_F(HostJni, MissingHostClassCallsNothing) {
    velvet::JniHost host(vm_, kMissingClass);
    velvet::ShellHooks hooks({.host = &host});

    velvet::Root root;
    root.loadAds(velvet::kInterstitialAd);
    root.showAds(velvet::kInterstitialAd);
    root.hideAds(velvet::kBannerAd);

    EXPECT_EQ(root.uniqueId, "1234567890");
    EXPECT_FALSE(env_->ExceptionCheck());
    EXPECT_EQ(javaCalls(env_, velvet::kHostActivityClass), "");
    EXPECT_EQ(javaCalls(env_, kPartialClass), "");
    EXPECT_EQ(vmOutput(), "");
}

TEST_F(HostJni, ManyCallsLeakNoLocalReferences) {
    velvet::JniHost host(vm_, velvet::kHostActivityClass);
    velvet::ShellHooks hooks({.host = &host});
    // The test thread has no Java frame around it, so any reference the bridge forgets stays
    // live, and -Xcheck:jni warns once more than a few dozen are.
    constexpr int kCalls = 100000;
    velvet::Root root;
    for (int i = 0; i < kCalls; ++i) root.loadAds(velvet::kBannerAd);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(velvet::Root().uniqueId, kJavaUniqueId);
    // Missing lookups must let go of what they found too.
    velvet::JniHost partial(vm_, kPartialClass);
    for (int i = 0; i < 1000; ++i) partial.callIntMethod("showAd", "(I)V", 1);

    std::string expected = "getUniqueID";
    for (int i = 0; i < kCalls; ++i) expected += ",loadAd:1";
    for (int i = 0; i < 1000; ++i) expected += ",getUniqueID";
    EXPECT_EQ(javaCalls(env_, velvet::kHostActivityClass), expected);
    EXPECT_EQ(vmOutput(), "");

    // The same watch does see a leak: forget a few dozen references inside a frame of our own.
    ASSERT_EQ(env_->PushLocalFrame(16), 0);
    for (int i = 0; i < 64; ++i) {
        env_->FindClass(velvet::kHostActivityClass);
        ASSERT_FALSE(env_->ExceptionCheck());
    }
    env_->PopLocalFrame(nullptr);
    EXPECT_NE(vmOutput().find("JNI local refs"), std::string::npos) << vmOutput();
}

TEST_F(HostJni, WorkerThreadIsAttachedForItsCallsAndDetachedWhenItEnds) {
    velvet::JniHost host(vm_, velvet::kHostActivityClass);
    bool attachedBefore = true;
    bool loaded = false;
    bool shown = false;
    int namedWhileRunning = -1;
    std::thread worker([&] {
        JNIEnv* env = envOf(vm_);
        attachedBefore = env != nullptr;
        loaded = host.callIntMethod("loadAd", "(I)V", 1);
        shown = host.callIntMethod("showAd", "(I)V", 2);
        env = envOf(vm_);
        namedWhileRunning = env ? liveThreadsNamed(env, kAttachedThreadName) : -1;
    });
    worker.join();

    EXPECT_FALSE(attachedBefore);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(shown);
    EXPECT_EQ(namedWhileRunning, 1);
    EXPECT_EQ(liveThreadsNamed(env_, kAttachedThreadName), 0);
    EXPECT_EQ(javaCalls(env_, velvet::kHostActivityClass), "loadAd:1,showAd:2");
    EXPECT_EQ(vmOutput(), "");
}

}  // namespace
