#include "LoadDllAccess.h"
#include "support/EngineTest.h"

#include <korel/Engine.h>
#include <korel/platform/AndroidJava.h>
#include <korel/platform/AppProcess.h>

#include <unistd.h>

using korel::AndroidJavaClass;
using korel::AndroidJavaException;
using korel::AndroidJavaObject;
using korel::AppProcess;

class JavaBridge : public korel::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        korel::Application::SetPlatform(korel::RuntimePlatform::Android);
        korel::Application::SetIdentifier("com.korel.demo");
    }
};

TEST_F(JavaBridge, RestartFromLaunchSchedulesARestartAndEndsTheProcess)
{
    LoadDllAccess::InvokeMainRestartAndroid();
    EXPECT_TRUE(AppProcess::restartScheduled());
    EXPECT_TRUE(AppProcess::killed());
    EXPECT_TRUE(korel::Engine::quitRequested());
    EXPECT_EQ(korel::Engine::exitCode(), 0);
    EXPECT_EQ(AndroidJavaObject::LiveReferences(), 0);
}

TEST_F(JavaBridge, RestartWithoutTheBridgeIsTheEnginesOwn)
{
    for (auto platform : {korel::RuntimePlatform::LinuxPlayer, korel::RuntimePlatform::IPhonePlayer,
                          korel::RuntimePlatform::WindowsPlayer}) {
        SCOPED_TRACE(korel::RuntimePlatformName(platform));
        (void)korel::Engine::Shutdown();  // a fresh engine for each platform
        korel::Application::SetPlatform(platform);
        EXPECT_NO_THROW(LoadDllAccess::InvokeMainRestartAndroid());
        EXPECT_TRUE(AppProcess::restartScheduled());
        EXPECT_FALSE(AppProcess::killed());
        EXPECT_TRUE(korel::Engine::quitRequested());
        EXPECT_EQ(korel::Engine::exitCode(), 0);
        EXPECT_EQ(AndroidJavaObject::LiveReferences(), 0);
        EXPECT_THROW(AndroidJavaClass("android.os.Process"), AndroidJavaException);  // still no bridge
    }
}

TEST_F(JavaBridge, OnlyTheOwnLaunchIntentWithBothFlagsRestarts)
{
    AndroidJavaClass player(korel::kPlayerJavaClass);
    AndroidJavaObject activity = player.GetStatic<AndroidJavaObject>("currentActivity");
    AndroidJavaObject pm = activity.Call<AndroidJavaObject>("getPackageManager");
    EXPECT_TRUE(pm.Call<AndroidJavaObject>("getLaunchIntentForPackage", "com.other.app").isNull());

    AndroidJavaObject intent = pm.Call<AndroidJavaObject>("getLaunchIntentForPackage", korel::Application::identifier());
    ASSERT_FALSE(intent.isNull());
    EXPECT_EQ(intent.GetClassName(), "android.content.Intent");
    intent.Call<AndroidJavaObject>("setFlags", korel::kIntentFlagActivityNewTask);
    activity.Call("startActivity", intent);  // brought to the front only
    EXPECT_FALSE(AppProcess::restartScheduled());
    EXPECT_EQ(intent.Call<AndroidJavaObject>("addFlags", korel::kIntentFlagActivityClearTask).Call<int32_t>("getFlags"),
              0x10008000);
    activity.Call("startActivity", intent);
    EXPECT_TRUE(AppProcess::restartScheduled());
    EXPECT_FALSE(korel::Engine::quitRequested());
    activity.Call("finish");
    EXPECT_TRUE(korel::Engine::quitRequested());
    EXPECT_FALSE(AppProcess::killed());
}

TEST_F(JavaBridge, KillProcessEndsOnlyThisProcess)
{
    AndroidJavaClass process("android.os.Process");
    int32_t pid = process.CallStatic<int32_t>("myPid");
    EXPECT_EQ(pid, int32_t(getpid()));
    process.CallStatic("killProcess", pid + 1);
    EXPECT_FALSE(AppProcess::killed());
    EXPECT_TRUE(log->ContainsPart("killProcess"));
    process.CallStatic("killProcess", pid);
    EXPECT_TRUE(AppProcess::killed());
    EXPECT_TRUE(korel::Engine::quitRequested());
}

TEST_F(JavaBridge, BadCallsRaise)
{
    EXPECT_THROW(AndroidJavaClass("com.unknown.Thing"), AndroidJavaException);
    AndroidJavaClass process("android.os.Process");
    EXPECT_THROW(process.CallStatic("noSuchMethod"), AndroidJavaException);
    EXPECT_THROW(process.CallStatic("killProcess", "not a number"), AndroidJavaException);
    EXPECT_THROW(process.CallStatic<std::string>("myPid"), AndroidJavaException);
    EXPECT_THROW(process.GetStatic<AndroidJavaObject>("currentActivity"), AndroidJavaException);
    AndroidJavaObject none;
    EXPECT_THROW(none.Call("finish"), AndroidJavaException);
    AndroidJavaClass player(korel::kPlayerJavaClass);
    AndroidJavaObject activity = player.GetStatic<AndroidJavaObject>("currentActivity");
    EXPECT_THROW(activity.Call("startActivity", AndroidJavaObject()), AndroidJavaException);
    EXPECT_FALSE(AppProcess::restartScheduled());
}

TEST_F(JavaBridge, HandlesAreCountedUntilReleased)
{
    {
        AndroidJavaClass player(korel::kPlayerJavaClass);
        AndroidJavaObject a = player.GetStatic<AndroidJavaObject>("currentActivity");
        EXPECT_EQ(AndroidJavaObject::LiveReferences(), 2);
        AndroidJavaObject moved = std::move(a);
        EXPECT_EQ(AndroidJavaObject::LiveReferences(), 2);
        moved.Dispose();
        EXPECT_EQ(AndroidJavaObject::LiveReferences(), 1);
    }
    EXPECT_EQ(AndroidJavaObject::LiveReferences(), 0);
}
