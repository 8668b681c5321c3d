#pragma once
// A launcher component on its own (its boot does not run) with the archives and modules a test gives it.
#include "LaunchHealthNoticeViewAccess.h"
#include "LoadDllAccess.h"
#include "support/Files.h"
#include "support/ModuleTest.h"

#include <korel/assets/AssetBundle.h>
#include <korel/core/GameObject.h>
#include <korel/scene/Scene.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace korel::test {

class LauncherModuleTest : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        streaming = TempDir() / "streaming";
        persistent = TempDir() / "persistent";
        std::filesystem::create_directories(streaming / "dataroot");
        std::filesystem::create_directories(persistent);
        Application::SetStreamingAssetsPath(streaming.string());
        Application::SetPersistentDataPath(persistent.string());
        m_scenes = SceneManager::AddSceneSource([](const std::string& name) -> std::optional<std::string> {
            if (name == "Other") return R"({"objects": [{"id": 1, "name": "InOther", "components": []}]})";
            if (name == "LaunchWithView")
                return R"({"objects": [{"id": 1, "name": "Launch", "components": [{"type": "LaunchHealthNoticeView"}]}]})";
            return std::nullopt;
        });
    }

    // The launcher component, disabled so that its own boot never starts.
    LoadDll* MakeLauncher()
    {
        GameObject* go = GameObject::Create("Launcher");
        LoadDll* l = go->AddComponent<LoadDll>();
        l->SetEnabled(false);
        launcherObject = RefTo(go);
        return l;
    }

    // A launch scene whose notice view can show the retry dialog.
    void LoadViewScene()
    {
        SceneManager::LoadScene("LaunchWithView");
        RunFrames(1);
        ASSERT_NE(LaunchHealthNoticeViewAccess::instance(), nullptr);
    }

    static korelfs::PackEntry Entry(std::string name, std::vector<uint8_t> bytes)
    {
        return {std::move(name), AssetBundle::EntryKind::Data, std::move(bytes)};
    }

    static Ref<AssetBundle> Archive(const std::string& name, const std::vector<korelfs::PackEntry>& entries)
    {
        Ref<AssetBundle> ab = AssetBundle::LoadFromMemory(korelfs::Pack(name, entries));
        EXPECT_TRUE(ab.alive()) << name;
        return ab;
    }

    std::filesystem::path streaming, persistent;
    Ref<GameObject> launcherObject;

private:
    int m_scenes = 0;
};

}  // namespace korel::test
