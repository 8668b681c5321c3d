/*
 * Checks the route of a launch archive from its prefix blocks to its release. Detection turns the
 * number of 13-byte blocks in front of an archive into a byte offset, the loader uses that offset
 * on a file path or on downloaded bytes, and the results go into a registry by key until an unload
 * clears it. The loaders are routines, so the tests run them to their end, or stop them midway,
 * and compare the callback values, the log and the registry. The last tests drive the
 * compatibility hook, first without its module and then with variants of it.
 */
#include "LauncherFixture.h"
#include "support/ModuleTest.h"

#include "net/TestAccess.h"

#include <korel/net/WebRequest.h>
#include <korel/runtime/Reflection.h>
#include <korel/runtime/Signature.h>

#include <unistd.h>

using namespace launcher_test;
using Access = LoadDllAccess;
using Bundle = LoadDll::LaunchAssetBundle;
namespace fs = std::filesystem;

namespace {

// `signatures` blocks of 13 bytes that start with "KorelFS", then filler, cut to `valid` bytes.
std::vector<uint8_t> Probe(int signatures, size_t valid)
{
    // Block k starts at byte 13 * k, and neither the 0xAA filler nor the 'x' padding can be taken
    // for part of a signature. With 3 blocks the signatures start at 0, 13 and 26, so a cut to 32
    // bytes leaves the last one a byte short of its end at 33.
    std::vector<uint8_t> v;
    for (int i = 0; i < signatures; ++i) {
        v.insert(v.end(), {'K', 'o', 'r', 'e', 'l', 'F', 'S'});
        v.insert(v.end(), 6, uint8_t(0xAA));
    }
    while (v.size() < 80) v.push_back('x');
    // For a length up to 80 this cuts the padded bytes; a larger one would append zeros instead.
    v.resize(valid);
    return v;
}

class Archives : public LauncherTest {
protected:
    // Every value a loader callback receives, in order ("none" or the archive's name).
    std::vector<std::string> Load(const std::string& path)
    {
        std::vector<std::string> calls;
        // An archive handle that is not alive is recorded as "none", because name() may be asked
        // of a live one alone. The lambda holds `calls` by reference, so the routine has to finish
        // inside Run, before the vector is returned.
        Run(Access::LoadLaunchAssetBundle(path, [&](Bundle ab) { calls.push_back(ab.alive() ? ab->name() : "none"); }));
        return calls;
    }
};

}  // namespace

TEST(OffsetDetection, EveryRowOfTheTable)
{
    struct Case {
        int signatures;
        size_t valid;
        int32_t offset;
    };
    // The offset is the start of the last complete signature in the unbroken row at 0, 13, 26, 39
    // and 52, and it never passes 52. A signature needs its 7 bytes within the valid length: 2
    // signatures in 19 bytes give 0, but in 20 bytes (13 + 7) they give 13. A single signature is
    // the archive's own, so it gives 0.
    const Case cases[] = {
        {1, 6, 0},  {0, 60, 0},  {1, 7, 0},   {1, 19, 0},  {2, 19, 0},  {1, 60, 0},  {2, 20, 13}, {2, 60, 13},
        {3, 32, 13}, {3, 33, 26}, {3, 60, 26}, {4, 45, 26}, {4, 46, 39}, {4, 58, 39}, {5, 59, 52}, {5, 60, 52},
        {6, 80, 52},  // a fifth block is taken for the archive proper
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.signatures << " signatures, " << c.valid << " bytes");
        auto bytes = Probe(c.signatures, c.valid);
        EXPECT_EQ(Access::DetectBytes(&bytes), c.offset);
        // The length form counts only the valid bytes at the start of a larger buffer.
        auto buffer = Probe(c.signatures, 80);
        std::fill(buffer.begin() + long(c.valid), buffer.end(), uint8_t(0));
        EXPECT_EQ(Access::DetectBytes(buffer, int32_t(c.valid)), c.offset);
    }
    // No bytes at all count as no prefix, which differs from the 13 that file detection falls back
    // to.
    EXPECT_EQ(Access::DetectBytes(nullptr), 0);
    // Exactly the 7 signature bytes: offset 0 just fits, while offset 1 leaves 6 bytes and must
    // fail without reading past the end. The comparison is also case-sensitive, as the lower-case
    // bytes below show.
    auto sig = Probe(1, 7);
    EXPECT_TRUE(Access::HasKorelFsHeader(&sig, 0));
    EXPECT_FALSE(Access::HasKorelFsHeader(&sig, 1));
    EXPECT_FALSE(Access::HasKorelFsHeader(nullptr, 0));
    auto lower = Probe(0, 0);
    lower.insert(lower.end(), {'k', 'o', 'r', 'e', 'l', 'f', 's'});
    EXPECT_FALSE(Access::HasKorelFsHeader(&lower, 0));
}

TEST_F(Archives, OffsetDetectionOnFiles)
{
    struct Case {
        std::string name;
        std::vector<uint8_t> content;
        uint32_t offset;
    };
    // The second argument of Archive is the number of blocks put before the archive, and the
    // archive's own signature follows them. Three blocks therefore give 3 * 13 = 39, while five
    // stop at 52, the same as four.
    const Case cases[] = {
        {"empty", {}, 0},
        {"plain", Archive("a"), 0},
        {"one", Archive("a", 1), 13},
        {"two", Archive("a", 2), 26},
        {"three", Archive("a", 3), 39},
        {"four", Archive("a", 4), 52},
        {"five", Archive("a", 5), 52},
    };
    for (auto& c : cases) {
        fs::path p = TempDir() / (c.name + ".korel3d");
        WriteFile(p, c.content);
        EXPECT_EQ(Access::DetectFile(p.string()), c.offset) << c.name;
    }
    // An empty path, an absent file and a directory give the fallback 13 and stay silent. A read
    // that fails on an existing file gives 13 as well, but logs the path and the error.
    EXPECT_EQ(Access::DetectFile(""), 13u);
    EXPECT_EQ(Access::DetectFile((TempDir() / "absent").string()), 13u);
    EXPECT_EQ(Access::DetectFile(TempDir().string()), 13u);
    EXPECT_TRUE(log->entries().empty());

    // A file that exists but cannot be read.
    EXPECT_EQ(Access::DetectFile("/proc/self/mem"), 13u);
    EXPECT_TRUE(log->ContainsPart("[LoadDll] detect launch ab offset failed: /proc/self/mem error:"));
    if (geteuid() != 0) {  // root opens every file
        fs::path locked = TempDir() / "locked.korel3d";
        WriteFile(locked, Archive("a", 2));
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(Access::DetectFile(locked.string()), 13u);
        EXPECT_TRUE(log->ContainsPart("[LoadDll] detect launch ab offset failed: " + locked.string() + " error:"));
    }
}

TEST_F(Archives, FileBranchLoadsBehindPrefixBlocks)
{
    // Covers each offset that detection can give, 0 to 52. The callback runs twice per load: once
    // with no archive at the start, then with the result.
    for (int blocks = 0; blocks <= 4; ++blocks) {
        fs::path p = dataroot / ("f" + std::to_string(blocks) + ".korel3d");
        WriteFile(p, Archive("file" + std::to_string(blocks), blocks));
        EXPECT_EQ(Load(p.string()), (std::vector<std::string>{"none", "file" + std::to_string(blocks)}));
    }
    // Missing file: offset 13, no archive, nothing logged by the launcher.
    log->Clear();
    EXPECT_EQ(Load((dataroot / "absent.korel3d").string()), (std::vector<std::string>{"none", "none"}));
    // Other lines may stand in the log, so the check is limited to those with the launcher's own
    // tag.
    for (auto& e : log->entries()) EXPECT_EQ(e.text.find("[LoadDll]"), std::string::npos) << e.text;
    // Empty path: one call, none.
    EXPECT_EQ(Load(""), std::vector<std::string>{"none"});
}

TEST_F(Archives, MemoryBranchAgainstALoopbackServer)
{
    WriteFile(dataroot / "plain.korel3d", Archive("plain"));
    WriteFile(dataroot / "blocks.korel3d", Archive("blocks", 3));
    // Begins with the signature yet holds no archive, so the download and the byte checks pass and
    // it is the archive load itself that fails. That is why two values are expected for it below,
    // not one.
    WriteFile(dataroot / "garbage.korel3d", std::string("KorelFS but not an archive"));
    WriteFile(dataroot / "local.korel3d", Archive("local", 2));
    FolderServer server(dataroot.string());

    EXPECT_EQ(Load(server.Url("plain.korel3d")), (std::vector<std::string>{"none", "plain"}));
    EXPECT_EQ(Load(server.Url("blocks.korel3d")), (std::vector<std::string>{"none", "blocks"}));
    EXPECT_EQ(Load(server.Url("garbage.korel3d")), (std::vector<std::string>{"none", "none"}));
    EXPECT_EQ(Load("file://" + (dataroot / "local.korel3d").string()), (std::vector<std::string>{"none", "local"}));

    log->Clear();
    // A failed download ends the routine before any archive load, so the callback has just its
    // first "none".
    EXPECT_EQ(Load(server.Url("absent.korel3d")), std::vector<std::string>{"none"});
    // Stops the test here if the log is empty, since entries()[0] is read next.
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_EQ(log->entries()[0].level, korel::LogLevel::Error);
    // rfind with position 0 is a prefix test: the words after the status code are left open.
    EXPECT_EQ(log->entries()[0].text.rfind("[LoadDll] load launch ab bytes failed: " + server.Url("absent.korel3d") +
                                               " error:HTTP/1.1 404",
                                           0),
              0u)
        << log->entries()[0].text;

    log->Clear();
    // The download counts as done here but its bytes are refused, which has its own log line and
    // again leaves the single "none".
    EXPECT_EQ(Load(server.Url("empty.korel3d")), std::vector<std::string>{"none"});
    EXPECT_TRUE(log->Contains("[LoadDll] launch ab bytes invalid: " + server.Url("empty.korel3d")));
    // Requests that failed must have been released as well as those that succeeded.
    EXPECT_EQ(korel::net::TestAccess::ActiveRequestCount(), 0u);
}

TEST_F(Archives, BytesLoaderEdges)
{
    std::vector<std::string> calls;
    auto record = [&](Bundle ab) { calls.push_back(ab.alive() ? ab->name() : "none"); };
    auto bytes = std::make_shared<const std::vector<uint8_t>>(Archive("mem", 2));
    // Two blocks of 13 bytes stand before the archive, hence offset 26.
    Run(Access::LoadAssetBundleFromBytes(bytes, 26, record));
    EXPECT_EQ(calls, (std::vector<std::string>{"none", "mem"}));
    calls.clear();
    // Null bytes, and an offset equal to the size with nothing left behind it, are both refused
    // after the first "none". The two runs together therefore give two values, not four.
    Run(Access::LoadAssetBundleFromBytes(nullptr, 0, record));
    Run(Access::LoadAssetBundleFromBytes(bytes, int32_t(bytes->size()), record));
    EXPECT_EQ(calls, (std::vector<std::string>{"none", "none"}));
    Run(Access::LoadAssetBundleFromBytes(bytes, 0, nullptr));  // no callback: nothing to call
}

TEST_F(Archives, DownLoadABWithNoArchiveLoadable)
{
    auto* l = korel::GameObject::Create("Launch")->AddComponent<QuietLoadDll>();
    // The local map names a file that was never written, which sends the look-up past the patch
    // root to the streaming assets path under the plain name.
    Access::local() = std::make_shared<LoadDll::Md5Map>(LoadDll::Md5Map{{"launch/launchupdate.korel3d", "u.korel3d"}});
    bool completed = false;
    auto handle = l->StartRoutine(Access::DownLoadAB(*l, [&] { completed = true; }));
    RunUntil([&] { return handle.done(); });
    std::string sa = korel::Application::streamingAssetsPath();
    std::vector<std::string> errors, paths;
    for (auto& e : log->entries()) {
        if (e.level == korel::LogLevel::Error) errors.push_back(e.text);
        if (e.text.rfind("ab load path ", 0) == 0) paths.push_back(e.text);
    }
    // Mapped in the local map but absent from the patch root, and unknown to the (missing) builtin map.
    EXPECT_TRUE(log->ContainsPart("mapped:u.korel3d"));
    EXPECT_EQ(paths, (std::vector<std::string>{"ab load path " + sa + "/dataroot/launchupdate.korel3d",
                                               "ab load path " + sa + "/dataroot/launchassemble.korel3d",
                                               "ab load path " + sa + "/dataroot/launchmainscene.korel3d"}));
    // Three failures, one per archive and in load order; the later archives are still tried after
    // the first fails. The assertion guards the errors[2] access below.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find(sa + "/dataroot/launchupdate.korel3d"), std::string::npos);
    EXPECT_NE(errors[2].find(sa + "/dataroot/launchmainscene.korel3d"), std::string::npos);
    EXPECT_TRUE(Access::registry().empty());
    // The local map is dropped and the completion callback runs even though nothing could be
    // loaded.
    EXPECT_FALSE(Access::local());
    EXPECT_TRUE(completed);
}

TEST_F(Archives, DownLoadABOverARegisteredKeyReplacesItAndLeavesTheOldArchiveLoaded)
{
    auto old = korel::AssetBundle::LoadFromMemory(Archive("launchupdate"));
    ASSERT_TRUE(old.alive());
    LoadDll::StoreAssetBundle("launchupdate", old);
    WriteFile(dataroot / "launchupdate.korel3d", Archive("launchupdate", 1));
    auto* l = korel::GameObject::Create("Launch")->AddComponent<QuietLoadDll>();
    Run(Access::DownLoadAB(*l, nullptr));
    auto now = LoadDll::GetAssetBundle("launchupdate");
    ASSERT_TRUE(now.alive());
    // Storing under a taken key swaps the entry and does not unload the previous archive, so
    // whoever holds the old handle can go on loading from it.
    EXPECT_NE(now.get(), old.get());
    EXPECT_TRUE(old.alive());
    EXPECT_TRUE(old->LoadAsset<korel::TextAsset>("launchupdate.txt").alive());
}

TEST_F(Archives, TheUnloadKeepsWhatWasLoadedFromTheArchives)
{
    auto ab = korel::AssetBundle::LoadFromMemory(Archive("launchupdate"));
    auto asset = ab->LoadAsset<korel::TextAsset>("launchupdate.txt");
    ASSERT_TRUE(asset.alive());
    LoadDll::StoreAssetBundle("launchupdate", ab);
    Access::UnloadLaunchAssetBundles(nullptr);
    // Gives one frame to any deferred destruction, so that the asset is tested after it had the
    // chance to go too.
    RunFrames(1);
    EXPECT_FALSE(ab.alive());
    ASSERT_TRUE(asset.alive());
    EXPECT_EQ(asset->text(), "in launchupdate");
}

TEST_F(Archives, AReadStoppedWhileItWaitsReleasesItsRequestAndCallsNothing)
{
    FolderServer server(TempDir().string());
    WriteFile(dataroot / "launch" / "launchaotupdate.korel3d", "builtin");
    int calls = 0;
    // Both callbacks raise the same counter, which must still be 0 after both cases. They are
    // declared before the case table because its lambdas hold them by reference.
    std::function<void(const std::string&)> onText = [&](const std::string&) { ++calls; };
    std::function<void(bool)> onResult = [&](bool) { ++calls; };
    struct Case {
        const char* what;
        std::function<korel::Routine()> make;
        int framesFirst;
    } cases[] = {
        {"ReadText", [&] { return Access::ReadText(server.Url("slow.txt"), onText); }, 2},
        {"VerifyStreamingAssetMd5", [&] { return Access::VerifyStreamingAssetMd5("launch/launchaotupdate.korel3d", "00", onResult); }, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto handle = runner->StartRoutine(c.make());
        // Zero frames are enough for the second case: StartRoutine already runs the routine up to
        // its first wait, where its request is open.
        RunFrames(c.framesFirst);
        ASSERT_FALSE(handle.done());
        EXPECT_EQ(korel::net::TestAccess::ActiveRequestCount(), 1u);
        handle.Stop();
        // The request goes within Stop itself, with no frame in between.
        EXPECT_EQ(korel::net::TestAccess::ActiveRequestCount(), 0u);
        // At least 400 ms of frames, so that a late answer would have time to reach a callback or
        // the log.
        for (int i = 0; i < 40; ++i) {
            RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(log->entries().empty());
    }
}

TEST_F(Archives, RegistryAndUnloadRules)
{
    auto make = [](const std::string& n) { return korel::AssetBundle::LoadFromMemory(Archive(n)); };
    auto a = make("a"), b = make("b"), c = make("c"), dead = make("dead");

    EXPECT_FALSE(LoadDll::GetAssetBundle("").alive());
    EXPECT_FALSE(LoadDll::GetAssetBundle("launchupdate").alive());
    // An empty key and an unset handle are both ignored, so neither can take up an entry.
    LoadDll::StoreAssetBundle("", a);
    LoadDll::StoreAssetBundle("x", Bundle());
    EXPECT_TRUE(Access::registry().empty());

    LoadDll::StoreAssetBundle("launchupdate", a);
    LoadDll::StoreAssetBundle("launchupdate", b);  // replaced, and the first stays loaded
    EXPECT_EQ(LoadDll::GetAssetBundle("launchupdate").get(), b.get());
    EXPECT_TRUE(a.alive());
    LoadDll::StoreAssetBundle("launchassemble", a);
    LoadDll::StoreAssetBundle("launchmainscene", c);
    LoadDll::StoreAssetBundle("launchaotupdate", dead);
    // Unloaded while still registered: the look-up hands back the same dead handle, so callers
    // must test alive() themselves. The unload below must also cope with such an entry.
    dead->Unload(false);
    EXPECT_TRUE(LoadDll::GetAssetBundle("launchaotupdate").operator==(dead));  // no alive test on look-up
    LoadDll::AssemblyAssetBundle = a;

    // A kept key that is not registered changes nothing; "launchassemble" kept keeps the field.
    std::set<std::string> keepAssemble{"launchassemble", "nothere"};
    // Of the four entries just "launchassemble" stays, so a lives on while b and c are unloaded.
    // The unload leaves the kept archive in the registry and the field pointing at it.
    Access::UnloadLaunchAssetBundles(&keepAssemble);
    EXPECT_EQ(Access::registry().size(), 1u);
    EXPECT_TRUE(a.alive());
    EXPECT_FALSE(b.alive());
    EXPECT_FALSE(c.alive());
    EXPECT_EQ(LoadDll::AssemblyAssetBundle.get(), a.get());

    LoadDll::StoreAssetBundle("launchmainscene", make("c2"));
    std::set<std::string> keepScene{"launchmainscene"};
    // Now "launchassemble" is not in the keep set: its archive a is unloaded and the field that
    // pointed at it is cleared with it.
    Access::UnloadLaunchAssetBundles(&keepScene);
    EXPECT_FALSE(a.alive());
    EXPECT_EQ(Access::registry().size(), 1u);
    EXPECT_TRUE(Access::registry().count("launchmainscene"));
    EXPECT_FALSE(LoadDll::AssemblyAssetBundle.isSet());

    // A null keep set keeps nothing.
    Access::UnloadLaunchAssetBundles(nullptr);
    EXPECT_TRUE(Access::registry().empty());

    // An empty registry clears the field even when the keep set holds "launchassemble".
    LoadDll::AssemblyAssetBundle = make("z");
    Access::UnloadLaunchAssetBundles(&keepAssemble);
    EXPECT_FALSE(LoadDll::AssemblyAssetBundle.isSet());
}

TEST_F(Archives, CompatibilityHookWithoutItsModule)
{
    auto* l = korel::GameObject::Create("Launch")->AddComponent<QuietLoadDll>();
    auto handle = l->StartRoutine(Access::InvokeWxCompatDownloadAndLoad(*l, "http://x/a", "launchupdate"));
    RunUntil([&] { return handle.done(); });
    // Compares the whole log, so this one line must be all that the hook writes before it ends
    // normally.
    EXPECT_EQ(log->Texts(), std::vector<std::string>{
                                "[LoadDll] WxCompat assembly not found. Ensure WxCompat.asmdef is included for WebGL builds."});
}

namespace {

// Loads a variant of the compatibility module, signed with a key the settings trust.
void LoadWxCompat(const std::string& module)
{
    // A new key pair is made on each call, and its public half has to be registered before the
    // signed image is loaded.
    korel::ModuleSignature::PublicKey pub;
    korel::ModuleSignature::SecretKey secret;
    korel::ModuleSignature::GenerateKeyPair(pub, secret);
    korel::test::TrustModuleKeys({pub});
    std::vector<uint8_t> image = korel::test::ReadTestModule(module);
    // ASSERT macros return from this helper alone, which is why it returns void; the calling test
    // carries on after a failure.
    ASSERT_FALSE(image.empty());
    ASSERT_NE(korel::Assembly::Load(korel::ModuleSignature::Sign(image, secret)), nullptr);
}

// `lines` is the complete log expected from the hook, in order.
struct WxCompatCase {
    const char* module;
    std::vector<std::string> lines;
};
// GoogleTest finds this overload by its name and prints the module instead of the raw bytes of the
// struct.
void PrintTo(const WxCompatCase& c, std::ostream* os) { *os << c.module; }
class WxCompatHook : public Archives, public testing::WithParamInterface<WxCompatCase> {};

}  // namespace

TEST_P(WxCompatHook, EachOutcome)
{
    LoadWxCompat(GetParam().module);
    auto* l = korel::GameObject::Create("Launch")->AddComponent<QuietLoadDll>();
    // Drops whatever loading the module and creating the component have logged, since the
    // comparison below is with the full log.
    log->Clear();
    auto handle = l->StartRoutine(Access::InvokeWxCompatDownloadAndLoad(*l, "http://x/a.korel3d", "launchupdate"));
    RunUntil([&] { return handle.done(); });
    EXPECT_EQ(log->Texts(), GetParam().lines);
}

// One variant runs through to its last line, one lacks the method, and one has the method but
// gives no routine to run. The module name becomes the test's suffix, so it may hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Variants, WxCompatHook,
    testing::Values(
        WxCompatCase{"WxCompatRoutine", {"wx compat begins http://x/a.korel3d launchupdate", "wx compat ends"}},
        WxCompatCase{"WxCompatNoMethod", {"[LoadDll] WxCompat method not found: DownloadAndLoadABWithOffset13"}},
        WxCompatCase{"WxCompatNumber", {"[LoadDll] WxCompat returned null IEnumerator."}}),
    [](const auto& info) { return std::string(info.param.module); });
