#include "support/EngineTest.h"
#include "support/Files.h"

#include <korel/assets/AssetBundle.h>
#include <korel/core/GameObject.h>
#include <korel/scene/Scene.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace korel;
namespace fs = std::filesystem;

namespace {

using korel::test::Bytes;

std::vector<korelfs::PackEntry> SampleEntries()
{
    return {
        {"Assembly-CSharp.dll.bytes", AssetBundle::EntryKind::Data, Bytes("module image")},
        {"empty.bytes", AssetBundle::EntryKind::Data, {}},
        {"MainScene", AssetBundle::EntryKind::Scene, Bytes(R"({"objects":[{"id":1,"name":"FromArchive"}]})")},
    };
}

class ArchiveTest : public test::EngineTest {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        fs::path p = TempDir() / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    Ref<AssetBundle> Await(const std::shared_ptr<AssetBundleCreateRequest>& r)
    {
        for (int i = 0; i < 2000 && !r->isDone(); ++i) {
            RunFrames(1);
            if (!r->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(r->isDone());
        return r->assetBundle();
    }
};

}  // namespace

TEST_F(ArchiveTest, RoundTripFromFileAtEveryOffsetAndFromMemory)
{
    for (int blocks = 0; blocks <= 4; ++blocks) {
        SCOPED_TRACE(blocks);
        auto packed = korelfs::Pack("launchupdate", SampleEntries(), blocks);
        std::string path = Write("a" + std::to_string(blocks) + ".korel3d", packed);
        auto request = AssetBundle::LoadFromFileAsync(path, 0, uint64_t(blocks) * korelfs::kPrefixBlockSize);
        EXPECT_FALSE(request->isDone());  // handed over at a frame start, never inside the call
        auto bundle = Await(request);
        ASSERT_TRUE(bundle.alive());
        EXPECT_EQ(bundle->name(), "launchupdate");
        EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"Assembly-CSharp.dll.bytes", "empty.bytes"}));
        EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"MainScene"});
        auto text = bundle->LoadAsset<TextAsset>("Assembly-CSharp.dll.bytes");
        ASSERT_TRUE(text.alive());
        EXPECT_EQ(text->text(), "module image");
        EXPECT_EQ(bundle->LoadAsset<TextAsset>("ASSEMBLY-CSHARP.DLL.BYTES").get(), text.get());  // same object, any case
        EXPECT_TRUE(bundle->LoadAsset<TextAsset>("empty.bytes")->bytes().empty());
        EXPECT_FALSE(bundle->LoadAsset<TextAsset>("MainScene").alive());  // a scene is no text asset
        EXPECT_FALSE(bundle->LoadAsset<TextAsset>("absent").alive());
        bundle->Unload(true);
    }
    auto memory = Await(AssetBundle::LoadFromMemoryAsync(korelfs::Pack("m", SampleEntries())));
    ASSERT_TRUE(memory.alive());
    EXPECT_EQ(memory->LoadTextAsset("Assembly-CSharp.dll.bytes")->text(), "module image");
}

TEST_F(ArchiveTest, MalformedArchivesLoadAsNoneWithALogLine)
{
    auto good = korelfs::Pack("x", SampleEntries());
    auto truncatedTable = std::vector<uint8_t>(good.begin(), good.begin() + 20);
    auto truncatedData = std::vector<uint8_t>(good.begin(), good.end() - 3);
    auto badVersion = good;
    badVersion[7] = 9;
    auto badSignature = good;
    badSignature[0] = 'k';
    auto hugeCount = good;
    hugeCount[8] = 0xff;
    auto withBlock = korelfs::Pack("x", SampleEntries(), 1);  // loaded without skipping its prefix block
    auto entry = [](const char* name, AssetBundle::EntryKind kind = AssetBundle::EntryKind::Data) {
        return korelfs::PackEntry{name, kind, Bytes(name)};
    };
    auto twice = korelfs::Pack("x", {entry("a"), entry("b"), entry("a")});
    // The second "twin" meets the first among the names that fold to a taken one.
    auto twiceAmongCases = korelfs::Pack("x", {entry("Twin"), entry("TWIN"), entry("twin"), entry("twin")});
    auto sceneTwice = korelfs::Pack("x", {entry("s", AssetBundle::EntryKind::Scene), entry("s"),
                                          entry("s", AssetBundle::EntryKind::Scene)});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", {}, "wrong signature"},
        {"wrong signature", badSignature, "wrong signature"},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 10), "truncated header"},
        {"unknown version", badVersion, "unsupported format version 9"},
        {"truncated table", truncatedTable, "truncated table"},
        {"entry count beyond the table", hugeCount, "truncated table"},
        {"entries out of range", truncatedData, "lies outside the archive"},
        {"prefix block not skipped", withBlock, "unsupported format version 0"},
        {"a name twice", twice, "entry 'a' appears twice"},
        {"a name twice among its case variants", twiceAmongCases, "entry 'twin' appears twice"},
        {"a scene name twice", sceneTwice, "entry 's' appears twice"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        log->Clear();
        EXPECT_FALSE(Await(AssetBundle::LoadFromMemoryAsync(c.bytes)).alive());
        EXPECT_TRUE(log->ContainsPart(c.reason)) << (log->Texts().empty() ? "" : log->Texts().back());
        std::string path = Write("bad.korel3d", c.bytes);
        log->Clear();
        EXPECT_FALSE(Await(AssetBundle::LoadFromFileAsync(path)).alive());
        EXPECT_TRUE(log->ContainsPart(c.reason));
    }
    log->Clear();
    EXPECT_FALSE(Await(AssetBundle::LoadFromFileAsync((TempDir() / "absent.korel3d").string())).alive());
    EXPECT_TRUE(log->ContainsPart("absent.korel3d"));
    EXPECT_FALSE(Await(AssetBundle::LoadFromFileAsync(Write("g.korel3d", good), 0, good.size() + 5)).alive());
    EXPECT_TRUE(log->ContainsPart("is not inside the file"));
}

TEST_F(ArchiveTest, EntriesAreReadOnDemandFromTheFile)
{
    std::string path = Write("d.korel3d", korelfs::Pack("d", SampleEntries(), 2));
    auto bundle = AssetBundle::LoadFromFile(path, 0, 26);
    ASSERT_TRUE(bundle.alive());
    // The file changing under a loaded archive shows that entries come from the file, not a copy.
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0, std::ios::end);
        std::streamoff size = f.tellp();
        std::streamoff scene = std::streamoff(std::string(R"({"objects":[{"id":1,"name":"FromArchive"}]})").size());
        f.seekp(size - scene - 12);
        f.write("MODULE", 6);
    }
    EXPECT_EQ(bundle->LoadTextAsset("Assembly-CSharp.dll.bytes")->text(), "MODULE image");
}

TEST_F(ArchiveTest, UnloadWithAndWithoutLoadedObjects)
{
    auto a = AssetBundle::LoadFromMemory(korelfs::Pack("a", SampleEntries()));
    auto b = AssetBundle::LoadFromMemory(korelfs::Pack("b", SampleEntries()));
    auto textA = a->LoadTextAsset("Assembly-CSharp.dll.bytes");
    auto textB = b->LoadTextAsset("Assembly-CSharp.dll.bytes");
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 2u);
    a->Unload(false);
    b->Unload(true);
    EXPECT_FALSE(a.alive());
    EXPECT_FALSE(b.alive());
    EXPECT_TRUE(textA.alive());
    EXPECT_EQ(textA->text(), "module image");
    EXPECT_FALSE(textB.alive());
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

// A large archive from a file: every entry found by its name (exactly, else ignoring case: the first in the table),
// read with its own bytes, and the same object while it lives.
TEST_F(ArchiveTest, EveryEntryOfAHundredThousandEntryArchive)
{
    const int count = 100000;
    std::vector<korelfs::PackEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({"e" + std::to_string(i) + ".bytes", AssetBundle::EntryKind::Data, Bytes("content " + std::to_string(i))});
    entries.push_back({"Twin.bytes", AssetBundle::EntryKind::Data, Bytes("upper")});
    entries.push_back({"twin.BYTES", AssetBundle::EntryKind::Data, Bytes("lower")});
    entries.push_back({"big.bytes", AssetBundle::EntryKind::Data, std::vector<uint8_t>(700 * 1024, 'b')});
    entries.push_back({"e7.bytes", AssetBundle::EntryKind::Scene, Bytes(R"({"objects":[]})")});
    std::string path = Write("large.korel3d", korelfs::Pack("large", entries, 1));
    auto bundle = AssetBundle::LoadFromFile(path, 0, korelfs::kPrefixBlockSize);
    ASSERT_TRUE(bundle.alive());
    auto names = bundle->GetAllAssetNames();
    ASSERT_EQ(names.size(), size_t(count) + 3);
    // Backwards, then forwards: the read-ahead must not depend on the order.
    for (int i = count - 1; i >= 0; --i) {
        auto text = bundle->LoadTextAsset("e" + std::to_string(i) + ".bytes");
        ASSERT_TRUE(text.alive()) << i;
        ASSERT_EQ(text->text(), "content " + std::to_string(i));
    }
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(names[size_t(i)], "e" + std::to_string(i) + ".bytes");
        ASSERT_EQ(bundle->LoadTextAsset("E" + std::to_string(i) + ".BYTES")->text(), "content " + std::to_string(i));
    }
    auto first = bundle->LoadTextAsset("e0.bytes");
    EXPECT_EQ(bundle->LoadTextAsset("E0.BYTES").get(), first.get());
    EXPECT_EQ(bundle->LoadTextAsset("Twin.bytes")->text(), "upper");
    EXPECT_EQ(bundle->LoadTextAsset("twin.BYTES")->text(), "lower");
    EXPECT_EQ(bundle->LoadTextAsset("TWIN.bytes")->text(), "upper");
    EXPECT_EQ(bundle->LoadTextAsset("big.bytes")->bytes(), std::vector<uint8_t>(700 * 1024, 'b'));
    EXPECT_EQ(bundle->LoadTextAsset("e1.bytes")->text(), "content 1");  // a small entry after a large one
    EXPECT_EQ(bundle->LoadSceneText("e7.bytes"), std::optional<std::string>(R"({"objects":[]})"));
    EXPECT_EQ(bundle->LoadTextAsset("e7.bytes")->text(), "content 7");  // a scene and a data entry may share a name
    EXPECT_FALSE(bundle->LoadTextAsset("e100000.bytes").alive());
    EXPECT_FALSE(bundle->LoadSceneText("E7.BYTES"));  // scenes go by their exact name

    // Without its loaded objects the archive goes and every asset stays; with them, they go too.
    bundle->Unload(false);
    EXPECT_TRUE(first.alive());
    EXPECT_EQ(first->text(), "content 0");
    auto again = AssetBundle::LoadFromFile(path, 0, korelfs::kPrefixBlockSize);
    std::vector<Ref<TextAsset>> loaded;
    for (int i = 0; i < count; ++i) loaded.push_back(again->LoadTextAsset("e" + std::to_string(i) + ".bytes"));
    again->Unload(true);
    for (int i = 0; i < count; ++i) ASSERT_FALSE(loaded[size_t(i)].alive()) << i;
    EXPECT_TRUE(first.alive());

    // The same table with its middle name once more at the end loads as none.
    entries.push_back({"e50000.bytes", AssetBundle::EntryKind::Data, Bytes("again")});
    log->Clear();
    EXPECT_FALSE(AssetBundle::LoadFromMemory(korelfs::Pack("large", entries)).alive());
    EXPECT_TRUE(log->ContainsPart("entry 'e50000.bytes' appears twice"));
}

// Many archives, some unloaded with their assets and some without: the rest stay listed in load order and answer
// their entries with the objects they gave before; the unloaded ones' scenes are gone, the assets they left behind
// keep their bytes, and loading the same bytes again gives new objects.
TEST_F(ArchiveTest, LookupsAfterUnloads)
{
    constexpr int kCount = 1000;
    std::vector<Ref<AssetBundle>> bundles;
    std::vector<Ref<TextAsset>> assets;
    auto packed = [](int i) {
        std::string n = std::to_string(i);
        return korelfs::Pack("b" + n, {{"x.bytes", AssetBundle::EntryKind::Data, Bytes("x" + n)},
                                       {"Scene" + n, AssetBundle::EntryKind::Scene, Bytes(R"({"objects":[]})")}});
    };
    for (int i = 0; i < kCount; ++i) {
        bundles.push_back(AssetBundle::LoadFromMemory(packed(i)));
        assets.push_back(bundles.back()->LoadTextAsset("x.bytes"));
    }
    // An asset destroyed by hand is made again on the next look-up; the unload below destroys the new one.
    Ref<TextAsset> replaced = assets[3];
    DestroyImmediate(replaced.get());
    assets[3] = bundles[3]->LoadTextAsset("X.BYTES");
    ASSERT_TRUE(assets[3].alive());
    EXPECT_EQ(assets[3]->text(), "x3");

    size_t before = ObjectStore::Count();
    std::vector<Ref<AssetBundle>> rest;
    for (int i = 0; i < kCount; ++i)
        if (i % 3 == 0)
            bundles[size_t(i)]->Unload(true);
        else if (i % 3 == 1)
            bundles[size_t(i)]->Unload(false);
        else
            rest.push_back(bundles[size_t(i)]);
    // Each unloaded archive went, and the assets of a third of them with it.
    EXPECT_EQ(ObjectStore::Count(), before - size_t(kCount - int(rest.size())) - size_t((kCount + 2) / 3));
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles(), rest);
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        const auto& b = bundles[size_t(i)];
        const auto& a = assets[size_t(i)];
        ASSERT_EQ(b.alive(), i % 3 == 2);
        ASSERT_EQ(a.alive(), i % 3 != 0);
        ASSERT_EQ(SceneManager::SceneExists("Scene" + std::to_string(i)), i % 3 == 2);
        if (a.alive()) { ASSERT_EQ(a->text(), "x" + std::to_string(i)); }
        if (b.alive()) { ASSERT_EQ(b->LoadTextAsset("x.bytes").get(), a.get()); }
    }
    auto again = AssetBundle::LoadFromMemory(packed(1));
    auto fresh = again->LoadTextAsset("x.bytes");
    EXPECT_NE(fresh.get(), assets[1].get());
    EXPECT_EQ(fresh->text(), "x1");
    EXPECT_TRUE(SceneManager::SceneExists("Scene1"));
}

// Archives keep their file open between reads; past a few, the least recently read one lets go of its file and
// opens it again when next read.
TEST_F(ArchiveTest, ManyFileArchivesReadInTurn)
{
    std::vector<Ref<AssetBundle>> bundles;
    for (int i = 0; i < 40; ++i) {
        std::vector<korelfs::PackEntry> entries = {{"a", AssetBundle::EntryKind::Data, Bytes("a" + std::to_string(i))},
                                                   {"b", AssetBundle::EntryKind::Data, Bytes("b" + std::to_string(i))}};
        bundles.push_back(AssetBundle::LoadFromFile(Write("m" + std::to_string(i) + ".korel3d", korelfs::Pack("m", entries))));
        ASSERT_TRUE(bundles.back().alive());
    }
    for (const char* name : {"a", "b"})
        for (int i = 0; i < 40; ++i) EXPECT_EQ(bundles[size_t(i)]->LoadTextAsset(name)->text(), name + std::to_string(i));
    // A file cut short under a loaded archive gives a warning and no asset, never a crash.
    fs::resize_file(TempDir() / "m3.korel3d", 20);
    bundles[3]->Unload(false);
    auto cut = AssetBundle::LoadFromFile((TempDir() / "m3.korel3d").string());
    EXPECT_FALSE(cut.alive());
    auto shortened = AssetBundle::LoadFromFile(Write("s.korel3d", korelfs::Pack("s", {{"x", AssetBundle::EntryKind::Data, Bytes("xyz")}})));
    fs::resize_file(TempDir() / "s.korel3d", fs::file_size(TempDir() / "s.korel3d") - 1);
    log->Clear();
    EXPECT_FALSE(shortened->LoadTextAsset("x").alive());
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_NE(log->entries()[0].text.find("archive read failed"), std::string::npos);
}

TEST_F(ArchiveTest, ScenesInLoadedArchivesLoadByName)
{
    EXPECT_FALSE(SceneManager::SceneExists("MainScene"));
    auto bundle = AssetBundle::LoadFromMemory(korelfs::Pack("launchmainscene", SampleEntries()));
    EXPECT_TRUE(SceneManager::SceneExists("MainScene"));
    SceneManager::LoadScene("MainScene");
    RunFrames(1);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "MainScene");
    EXPECT_NE(GameObject::Find("FromArchive"), nullptr);
    // The open scene stays when its archive goes; later loads no longer find it.
    bundle->Unload(false);
    EXPECT_NE(GameObject::Find("FromArchive"), nullptr);
    EXPECT_FALSE(SceneManager::SceneExists("MainScene"));
}

// The packer tool: files in, an archive behind prefix blocks out; bad input leaves no archive.
TEST_F(ArchiveTest, PackerTool)
{
    std::string tool = std::string(KOREL_TEST_BUILD_DIR) + "/tools/korel-pack/korel-pack";
    std::string a = Write("a.txt", Bytes("alpha")), s = Write("s.json", Bytes(R"({"objects":[]})"));
    fs::path out = TempDir() / "out.korel3d";
    std::string cmd = tool + " --out '" + out.string() + "' --name packed --prefix-blocks 2 '" + a + "' renamed.bytes='" +
                      a + "' --scene Level='" + s + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto bundle = AssetBundle::LoadFromFile(out.string(), 0, 2 * korelfs::kPrefixBlockSize);
    ASSERT_TRUE(bundle.alive());
    EXPECT_EQ(bundle->name(), "packed");
    EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"a.txt", "renamed.bytes"}));
    EXPECT_EQ(bundle->LoadTextAsset("renamed.bytes")->text(), "alpha");
    EXPECT_EQ(bundle->LoadSceneText("Level"), std::optional<std::string>(R"({"objects":[]})"));

    fs::path bad = TempDir() / "bad.korel3d";
    const std::vector<std::string> badArgs = {" '" + (TempDir() / "absent").string() + "'",
                                              " '" + a + "' a.txt='" + a + "'", " --prefix-blocks x",
                                              " --name " + std::string(70000, 'n') + " '" + a + "'"};
    for (const std::string& args : badArgs) {
        SCOPED_TRACE(args);
        EXPECT_NE(std::system((tool + " --out '" + bad.string() + "'" + args + " 2> /dev/null").c_str()), 0);
        EXPECT_FALSE(fs::exists(bad));
    }
}

// Large inputs start at a 64 KiB boundary of the file, prefix blocks counted, with zeros before them; the entries
// around them stay where their order puts them and every entry reads back whole.
TEST_F(ArchiveTest, PackerToolAlignsLargeInputs)
{
    std::string tool = std::string(KOREL_TEST_BUILD_DIR) + "/tools/korel-pack/korel-pack";
    std::vector<uint8_t> large(8u << 20);
    for (size_t i = 0; i < large.size(); ++i) large[i] = uint8_t(i * 2654435761u >> 24);
    std::string small = Write("small.bytes", Bytes("small")), big = Write("big.bytes", large);
    fs::path out = TempDir() / "aligned.korel3d";
    std::string cmd = tool + " --out '" + out.string() + "' --prefix-blocks 3 '" + small + "' '" + big + "' again.bytes='" +
                      small + "' twice.bytes='" + big + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const uint64_t prefix = 3 * korelfs::kPrefixBlockSize;
    auto bundle = AssetBundle::LoadFromFile(out.string(), 0, prefix);
    ASSERT_TRUE(bundle.alive());
    const auto& e = bundle->entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ((prefix + e[1].offset) % (64 << 10), 0u);
    EXPECT_EQ((prefix + e[3].offset) % (64 << 10), 0u);
    EXPECT_LT(e[1].offset, e[0].offset + e[0].size + (64 << 10));
    EXPECT_EQ(e[2].offset, e[1].offset + e[1].size);
    EXPECT_EQ(fs::file_size(out), prefix + e[3].offset + e[3].size);
    for (const char* name : {"small.bytes", "again.bytes"}) EXPECT_EQ(bundle->LoadTextAsset(name)->text(), "small");
    for (const char* name : {"big.bytes", "twice.bytes"}) EXPECT_EQ(bundle->LoadTextAsset(name)->bytes(), large) << name;
    std::ifstream in(out, std::ios::binary);
    std::vector<char> gap(size_t(e[1].offset - (e[0].offset + e[0].size)));
    in.seekg(std::streamoff(prefix + e[0].offset + e[0].size));
    in.read(gap.data(), std::streamsize(gap.size()));
    EXPECT_EQ(gap, std::vector<char>(gap.size(), 0));
}

// A write that fails only when the last buffered bytes go out at the close must not replace a good archive with a
// short one. The file size limit makes the output fail past 1 KiB; every write is small enough to stay buffered.
TEST_F(ArchiveTest, PackerToolKeepsTheOldArchiveWhenTheFinalFlushFails)
{
    std::string tool = std::string(KOREL_TEST_BUILD_DIR) + "/tools/korel-pack/korel-pack";
    std::string input = Write("in.bytes", std::vector<uint8_t>(1000, 'x'));
    fs::path out = TempDir() / "out.korel3d";
    std::string good = Write("out.korel3d", Bytes("the good archive"));
    std::string cmd = "bash -c \"trap '' XFSZ; ulimit -f 1; exec '" + tool + "' --out '" + out.string() + "' '" + input +
                      "'\" 2> /dev/null";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the good archive");
    EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
}

// Names live behind a 16-bit length: a longer one is refused, never written into a corrupt table.
TEST_F(ArchiveTest, NamesLongerThanTheirLengthFieldAreRefused)
{
    const std::string tooLong(0x10000, 'n');
    EXPECT_THROW(korelfs::Pack(tooLong, {}), std::length_error);
    EXPECT_THROW(korelfs::Pack("x", {{tooLong, AssetBundle::EntryKind::Data, {}}}), std::length_error);
    auto longest = korelfs::Pack(std::string(0xffff, 'n'), {{std::string(0xffff, 'e'), AssetBundle::EntryKind::Data, {}}});
    auto bundle = AssetBundle::LoadFromMemory(longest);
    ASSERT_TRUE(bundle.alive());
    EXPECT_EQ(bundle->GetAllAssetNames(), std::vector<std::string>{std::string(0xffff, 'e')});
    bundle->Unload(true);
}
