// The launcher at scale, each measure beside its reference in the same run: rounds alternate the project and the
// reference, and each row reports the medians and their ratio (project / reference). Reference tools run as child
// processes. Sizes come from the command line (see Usage); the defaults are the sizes of a large real game.
#include <benchmark/benchmark.h>

#include "Launch/LoadDll.h"
#include "Player.h"

#include <korel/Engine.h>
#include <korel/assets/AssetBundle.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/net/WebRequest.h>
#include <korel/platform/Digest.h>
#include <korel/time/Time.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The launcher's private entry points that the rows measure.
struct LoadDllAccess {
    static std::optional<std::string> TryReadAotUpdateMappedPath(const std::string& p)
    {
        return LoadDll::TryReadAotUpdateMappedPath(p);
    }
    static bool VerifyFileMd5(const std::string& p, const std::string& md5) { return LoadDll::VerifyFileMd5(p, md5); }
    static void UnloadLaunchAssetBundles(const std::set<std::string>* keep) { LoadDll::UnloadLaunchAssetBundles(keep); }
};

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using korel::AssetBundle;
namespace korelfs = korel::korelfs;

// main fills these from the command line before it registers the rows, and the rows read them
// through `g`. Each list gives one run of its row per element.
struct Settings {
    int selfUpdateMiB = 512;
    int md5MiB = 1024;
    int packMiB = 512;
    std::vector<int> mapEntries = {1000, 10000, 100000};
    std::vector<int> archiveEntries = {1000, 10000, 100000};
    int entryBytes = 1024;
    std::vector<int> unloadArchives = {1000, 10000, 100000};
    std::vector<int> children = {1000, 10000, 100000};
    // main raises this to at least 1, so a row that finishes its rounds has a sample to take the
    // median of.
    int rounds = 3;
    // The MD5 file and korel-pack's input stay here after a run; the self-update folder is made
    // anew whenever its rows run.
    fs::path work = fs::path(KOREL_BUILD_DIR) / "bench-launcher";
};
Settings g;

const fs::path kPlayer = fs::path(KOREL_BUILD_DIR) / "player" / "korel-player";
const fs::path kPack = fs::path(KOREL_BUILD_DIR) / "tools" / "korel-pack" / "korel-pack";
const fs::path kDemoPackage = fs::path(KOREL_BUILD_DIR) / "demo" / "package";
const fs::path kDemoRemote = fs::path(KOREL_BUILD_DIR) / "demo" / "remote";

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Sorts its own copy and takes the element at size / 2: the middle one of three, the upper of the
// two middle ones of four. An empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct ChildResult {
    // Stays -1 when the program could not be started or was ended by a signal.
    int code = -1;
    double seconds = 0;
    // The highest value seen while polling; it stays 0 for a program that ends before its first
    // reading.
    double maxRssMiB = 0;
};

// Runs a program; its standard output goes to `out` (default: nowhere). Spawned without a copy of this process,
// so that its peak memory is its own.
ChildResult RunChild(const std::vector<std::string>& args, const std::string& out = "/dev/null")
{
    // The pointers borrow the strings in `args`, which outlive the spawn, and the list ends with a
    // null as exec requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Variables that start with KOREL_PLAYER_ (13 characters) are left out, so that a player under
    // test takes nothing from the caller's settings of that kind. All strings are collected before
    // any pointer to them is taken, because a growing vector moves its strings and would leave
    // earlier pointers dangling.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "KOREL_PLAYER_", 13) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    auto t0 = Clock::now();
    pid_t pid = -1;
    // Searches PATH for bare names such as curl, and uses a name with a slash as it stands. It
    // returns an error number instead of setting errno, so any value but 0 means that no child
    // exists to wait for.
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildResult r;
    if (spawned != 0) return r;
    // The peak of the program's own memory (its high-water mark after the exec), read while it runs.
    int status = 0;
    std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
    // Without blocking, waitpid answers 0 while the child runs, which leaves time to sample its
    // memory. The 2 ms pause means that the end can be noticed about that much late, which matters
    // little for runs of a second but more for very short ones.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        // The kernel gives the value in kB, so a line with 20480 kB becomes 20 MiB; atof skips the
        // leading blanks and stops at the unit.
        std::ifstream in(statusFile);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0) r.maxRssMiB = std::max(r.maxRssMiB, std::atof(line.c_str() + 6) / 1024.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    r.seconds = Seconds(t0, Clock::now());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A file that cannot be opened reads as an empty string, which callers see as a missing log line
// or a time of 0.
std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A file of `mib` MiB of varied bytes, made once; answers its MD5.
std::string MakeFile(const fs::path& p, uint64_t bytes)
{
    // The digest is updated with each block as it is written, so the file need not be read back.
    // The bytes follow a fixed recipe: the same size gives the same content and MD5 in every run.
    korel::Md5 md5;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = char((i * 2654435761u) >> 13);
    for (uint64_t done = 0; done < bytes;) {
        // The last block may be short: 1.5 MiB is written as 1 MiB and then 0.5 MiB.
        size_t n = size_t(std::min<uint64_t>(block.size(), bytes - done));
        block[0] = char(done >> 20);  // no two blocks alike
        out.write(block.data(), std::streamsize(n));
        md5.Update(block.data(), n);
        done += n;
    }
    return korel::Md5::ToHex(md5.Final());
}

// Reads a file once in large blocks, as a plain copy would.
void ReadWhole(const fs::path& p)
{
    // Serves two purposes: as a reference time, and before the rounds to bring the file into the
    // page cache, so that the first round does not pay for the disk.
    std::ifstream in(p, std::ios::binary);
    // The last read usually falls short and sets the stream's fail state; the gcount test in the
    // loop still lets that partial block through.
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) benchmark::DoNotOptimize(block.data());
}

// The whole file into fresh memory of its size, as a reader that keeps what it read must hold it.
void ReadIntoMemory(const fs::path& p)
{
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    size_t size = size_t(fs::file_size(p));
    // Plain new[] leaves the memory unset, where make_unique would first fill it with zeros and
    // add a pass that a reader does not need.
    std::unique_ptr<char[]> bytes(new char[size]);
    for (size_t got = 0; got < size;) {
        // A read may return fewer bytes than asked for, so the loop goes on from where it stopped;
        // 0 or an error ends it.
        ssize_t n = ::read(fd, bytes.get() + got, size - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    benchmark::DoNotOptimize(bytes.get());
    ::close(fd);
}

// Takes one sample per round from each side. The rows use manual time, so the project's median is
// what Google Benchmark shows as the row's time. The ratio is 0 when the reference has no
// measurable time.
void Report(benchmark::State& state, const std::vector<double>& project, const std::vector<double>& reference)
{
    double p = Median(project), r = Median(reference);
    state.SetIterationTime(p);
    state.counters["project_s"] = p;
    state.counters["reference_s"] = r;
    state.counters["ratio"] = r > 0 ? p / r : 0;
}

// ---- The self-update world: the demo package pointed at a loopback HTTP server whose patch lists a large
// launcher-update archive (the demo's own entries and a large padding entry).
struct SelfUpdateWorld {
    fs::path package, remote, bigArchive;
    std::string url;  // of the big archive
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Set as the last step of Make. While it is false, `error` gives the reason and the rows skip
    // themselves.
    bool ready = false;
    std::string error;

    ~SelfUpdateWorld()
    {
        if (thread.joinable()) {
            // A std::thread that is still joinable when destroyed ends the process, so the server
            // is stopped first, which lets the listening call return, and then the thread is
            // joined.
            server.stop();
            thread.join();
        }
    }

    // The order matters. The big archive comes first, because the patch must carry its MD5 and
    // size. The server starts next, because its port is known only once it is bound. The version
    // files in the package copy are written last, since they hold the address with that port.
    void Make()
    {
        fs::path root = g.work / "selfupdate";
        fs::remove_all(root);
        package = root / "package";
        remote = root / "remote";
        fs::create_directories(root);
        fs::copy(kDemoPackage, package, fs::copy_options::recursive);
        fs::create_directories(remote);
        for (auto* sub : {"1.0.0", "files-2"}) fs::copy(kDemoRemote / sub, remote / sub, fs::copy_options::recursive);

        auto patchPath = remote / "1.0.0" / "patch.json";
        auto patch = nlohmann::json::parse(ReadText(patchPath));
        nlohmann::json* entry = nullptr;
        // Keeps a pointer into the parsed patch, so that changing the entry changes the document
        // that is written back; nothing may be added to or removed from the list in between.
        for (auto& f : patch["files"])
            if (f["path"] == "launch/launchaotupdate.korel3d") entry = &f;
        if (!entry) {
            error = "the demo's patch lists no launcher-update archive";
            return;
        }
        // The served files are named after their MD5, so the small archive is found through the
        // value that the patch still holds.
        fs::path small = remote / "files-2" / ((*entry)["md5"].get<std::string>() + ".korel3d");
        std::string md5;
        uint64_t size = 0;
        // The final name contains the MD5, which is known only when the whole archive is written.
        // It is therefore built as big.tmp and renamed within the same folder.
        if (!MakeBigArchive(small, remote / "files-2" / "big.tmp", md5, size)) return;
        bigArchive = remote / "files-2" / (md5 + ".korel3d");
        fs::rename(remote / "files-2" / "big.tmp", bigArchive);
        (*entry)["md5"] = md5;
        (*entry)["size"] = size;
        WriteText(patchPath, patch.dump(2));

        // Streams files in blocks, as a real file server does.
        fs::path served = remote;
        // The handler runs on the server's threads, so it holds its own copy of the folder path,
        // and each request opens its own descriptor.
        server.Get(R"(/(.+))", [served](const httplib::Request& req, httplib::Response& res) {
            fs::path file = served / req.matches[1].str();
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) {
                res.status = 404;
                return;
            }
            // Shared by the two callbacks below: the first reads from the descriptor, and the
            // second closes it when the response is over, whether or not it was sent in full.
            auto fd = std::make_shared<int>(::open(file.c_str(), O_RDONLY));
            res.set_content_provider(size_t(fs::file_size(file)), "application/octet-stream",
                                     [fd](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // Sends at most 1 MiB per call; httplib calls again with
                                         // a later offset until the stated length is reached, so a
                                         // large archive is never held in memory whole.
                                         std::vector<char> block(std::min<size_t>(length, 1 << 20));
                                         ssize_t n = ::pread(*fd, block.data(), block.size(), off_t(offset));
                                         if (n <= 0) return false;
                                         return sink.write(block.data(), size_t(n));
                                     },
                                     [fd](bool) { ::close(*fd); });
        });
        // Binding to a free port before the thread starts makes the port known here and avoids a
        // clash with other programs.
        port = server.bind_to_any_port("127.0.0.1");
        // Listening blocks until the server is stopped, so it has a thread of its own; Make goes
        // on only when the server reports that it runs.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::string resUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
        for (auto* name : {"version_android.json", "version.json"})
            WriteText(package / "StreamingAssets" / "dataroot" / "info" / name, nlohmann::json{{"ResUrl", resUrl}}.dump());
        url = resUrl + "files-2/" + bigArchive.filename().string();
        ready = true;
    }

    // The demo's archive with a padding entry: still a launcher-update archive the launcher installs and loads.
    bool MakeBigArchive(const fs::path& small, const fs::path& out, std::string& md5Hex, uint64_t& size)
    {
        auto bytes = ReadText(small);
        // Counts the 13-byte blocks in front of the archive proper by looking for its opening text
        // one block further on. If the text stands at byte 13 but not at byte 26, the count is 1
        // and the archive is loaded from offset 13. The same count goes to PackHead, so the new
        // archive gets the same prefix.
        int blocks = 0;
        while (blocks < 4 && bytes.compare(size_t(blocks + 1) * 13, 7, "KorelFS") == 0) ++blocks;
        auto bundle = AssetBundle::LoadFromFile(small.string(), 0, uint64_t(blocks) * 13);
        if (!bundle.alive()) {
            error = "the demo's launcher-update archive does not load";
            return false;
        }
        std::vector<korelfs::PackEntry> entries;
        for (auto& e : bundle->entries()) {
            korelfs::PackEntry p{e.name, e.kind, {}};
            // Scenes are read through their text and every other kind through its bytes; both end
            // up as copies in `entries`.
            if (e.kind == AssetBundle::EntryKind::Scene) {
                auto text = bundle->LoadSceneText(e.name).value_or("");
                p.bytes.assign(text.begin(), text.end());
            } else {
                p.bytes = bundle->LoadTextAsset(e.name)->bytes();
            }
            entries.push_back(std::move(p));
        }
        // The name and all the bytes are copied out before the bundle is unloaded, since nothing
        // may be read from it afterwards.
        std::string name = bundle->name();
        bundle->Unload(true);
        // The head is made from names, kinds and sizes alone, so the padding's bytes are never
        // needed in memory. The bodies must then follow in the same order and with exactly these
        // sizes, the padding last.
        std::vector<korelfs::PackEntrySize> sizes;
        for (auto& e : entries) sizes.push_back({e.name, e.kind, e.bytes.size()});
        // The shift turns MiB into bytes: 512 becomes 536870912. The cast comes first so that
        // sizes of 2048 MiB and more do not overflow an int.
        const uint64_t padding = uint64_t(g.selfUpdateMiB) << 20;
        sizes.push_back({"padding.bytes", AssetBundle::EntryKind::Data, padding});
        auto head = korelfs::PackHead(name, sizes, blocks);
        {
            std::ofstream o(out, std::ios::binary | std::ios::trunc);
            o.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
            for (auto& e : entries) o.write(reinterpret_cast<const char*>(e.bytes.data()), std::streamsize(e.bytes.size()));
        }
        // MakeFile truncates the file it writes, so the padding is made in a file of its own and
        // then appended to the head and entries.
        fs::path pad = out.string() + ".padding";
        MakeFile(pad, padding);
        {
            std::ofstream o(out, std::ios::binary | std::ios::app);
            std::ifstream in(pad, std::ios::binary);
            o << in.rdbuf();
        }
        fs::remove(pad);
        // The digest returned by MakeFile covers the padding alone; the patch needs that of the
        // complete archive, so the finished file is read once more.
        korel::Md5 md5;
        std::ifstream in(out, std::ios::binary);
        std::vector<char> block(1 << 20);
        while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) md5.Update(block.data(), size_t(in.gcount()));
        md5Hex = korel::Md5::ToHex(md5.Final());
        size = fs::file_size(out);
        return true;
    }
};

SelfUpdateWorld& World()
{
    // Built on first use and then shared by the rows that need it, so a filtered run without them
    // does not pay for the large archive. It is never deleted, and the server answers until the
    // process ends.
    static auto* w = [] {
        auto* world = new SelfUpdateWorld();
        world->Make();
        return world;
    }();
    return *w;
}

// A first start on a fresh persistent folder: it downloads, checks and installs the archive and asks for the
// restart, where the player stops (--max-restarts 0, exit 4).
ChildResult RunSelfUpdate(bool virtualClock, std::string& failure)
{
    auto& w = World();
    fs::path persistent = g.work / "selfupdate" / "persistent";
    // An archive installed by an earlier round would leave nothing to update.
    fs::remove_all(persistent);
    fs::path log = g.work / "selfupdate" / "player.log";
    // An old log could hold the success line and hide a failure of this round.
    fs::remove(log);
    std::vector<std::string> args = {kPlayer.string(), "--package", w.package.string(), "--persistent", persistent.string(),
                                     "--max-restarts", "0", "--frames", "1000000", "--log", log.string()};
    if (virtualClock) args.insert(args.end(), {"--frame-time", "0.0166667"});
    auto r = RunChild(args);
    // Both signs are required: the exit code shows where the player stopped, and the log line
    // shows that the archive was the reason.
    if (r.code != 4 || ReadText(log).find("[LoadDll] launchaotupdate updated, restart android.") == std::string::npos)
        failure = "the player did not install the archive (exit " + std::to_string(r.code) + "; see " + log.string() + ")";
    return r;
}

// Does the launcher's two main jobs, the transfer and the check, with two programs run one after
// the other, and answers the sum of their times.
double CurlThenMd5sum()
{
    auto& w = World();
    fs::path out = g.work / "selfupdate" / "curl.out";
    double s = RunChild({"curl", "-s", "-o", out.string(), w.url}).seconds;
    s += RunChild({"md5sum", out.string()}).seconds;
    fs::remove(out);
    return s;
}

void SelfUpdate(benchmark::State& state, bool virtualClock)
{
    auto& w = World();
    if (!w.ready) return state.SkipWithError(w.error.c_str());
    for (auto _ : state) {
        std::vector<double> project, reference;
        std::string failure;
        // A failure ends the rounds early, and the row is then skipped with its message instead of
        // reporting medians of incomplete work.
        for (int i = 0; i < g.rounds && failure.empty(); ++i) {
            project.push_back(RunSelfUpdate(virtualClock, failure).seconds);
            reference.push_back(CurlThenMd5sum());
        }
        if (!failure.empty()) return state.SkipWithError(failure.c_str());
        Report(state, project, reference);
    }
}

// One web request into a file, frames paced at 60 a second, beside curl on the same location.
void DownloadRate(benchmark::State& state)
{
    auto& w = World();
    if (!w.ready) return state.SkipWithError(w.error.c_str());
    korel::Log::SetConsole(false);
    korel::Time::SetClock(std::make_shared<korel::RealClock>());
    // Measured from the finished archive, so it includes the head and the demo's entries besides
    // the padding.
    const double mib = double(fs::file_size(w.bigArchive)) / (1 << 20);
    for (auto _ : state) {
        std::vector<double> project, reference, perFrame;
        for (int i = 0; i < g.rounds; ++i) {
            fs::path out = g.work / "selfupdate" / "request.out";
            auto request = korel::WebRequest::GetToFile(w.url, out.string());
            request.Send();
            auto t0 = Clock::now();
            auto next = t0;
            int frames = 0;
            while (!request.isDone()) {
                korel::Engine::RunFrame();
                ++frames;
                // The next frame time is counted from the previous schedule and not from now, so a
                // slow frame is followed by a shorter sleep and the average stays at 60 frames a
                // second.
                next += std::chrono::microseconds(16667);
                std::this_thread::sleep_until(next);
            }
            project.push_back(Seconds(t0, Clock::now()));
            // A request that is done before the first frame counts as one frame, which avoids a
            // division by zero. 512 MiB over 128 frames gives 4 MiB per frame.
            perFrame.push_back(mib / std::max(frames, 1));
            if (!request.succeeded()) return state.SkipWithError(("the request failed: " + request.error()).c_str());
            // The request is disposed of before its output file is removed.
            request.Dispose();
            fs::remove(out);
            fs::path curlOut = g.work / "selfupdate" / "curl.out";
            reference.push_back(RunChild({"curl", "-s", "-o", curlOut.string(), w.url}).seconds);
            fs::remove(curlOut);
        }
        Report(state, project, reference);
        state.counters["MiB_per_frame"] = Median(perFrame);
        state.counters["request_MiB_per_s"] = mib / Median(project);
        state.counters["curl_MiB_per_s"] = mib / Median(reference);
    }
    korel::Engine::Shutdown();
}

// The longest frame of a first start that self-updates, on the real clock, measured inside the player: over the
// frames of the self-update (from the one that makes its scratch folder, before the downloads, to the restart),
// and over every frame of the start (the boot's first draws included).
void LongestFrame(benchmark::State& state)
{
    auto& w = World();
    if (!w.ready) return state.SkipWithError(w.error.c_str());
    korel::Time::SetClock(std::make_shared<korel::RealClock>());
    Clock::time_point begin;
    double longest = 0, longestOfAll = 0;
    int frames = 0, updateFrames = 0;
    // The end-of-frame hook reads this by reference, so each round sets it before the player
    // starts.
    fs::path scratch;
    // Service hooks outlive the player's shutdown at the end of each round.
    int a = korel::Engine::AddServiceHook(korel::Engine::Stage::BeginFrame, [&] { begin = Clock::now(); }, -1000000);
    int b = korel::Engine::AddServiceHook(korel::Engine::Stage::EndFrame, [&] {
        double frame = Seconds(begin, Clock::now());
        longestOfAll = std::max(longestOfAll, frame);
        ++frames;
        std::error_code ec;
        // Only the first update frame needs the folder to exist. After that the counter is above
        // zero, the file system is no longer asked, and frames go on counting even if the folder
        // is removed.
        if (updateFrames == 0 && !fs::is_directory(scratch, ec)) return;
        longest = std::max(longest, frame);
        ++updateFrames;
    }, 1000000);
    for (auto _ : state) {
        std::vector<double> longestPerRun, longestOfAllPerRun;
        for (int i = 0; i < g.rounds; ++i) {
            fs::path persistent = g.work / "selfupdate" / "persistent-inprocess";
            fs::remove_all(persistent);
            scratch = persistent / "tmpDL";
            std::vector<std::string> args = {kPlayer.string(), "--package", w.package.string(), "--persistent",
                                             persistent.string(), "--max-restarts", "0", "--frames", "1000000"};
            // The player runs in this process, not as a child, because the hooks can time only
            // frames of an engine that they share.
            korel::player::PlayerOptions options;
            korel::player::ParseOptions(args, options);
            // The hooks write to the same variables in every round, so the last round's values
            // must be cleared before the player starts.
            longest = longestOfAll = 0;
            frames = updateFrames = 0;
            int code = korel::player::Run(options, args);
            if (code != 4) return state.SkipWithError("the player did not reach the restart");
            if (updateFrames == 0) return state.SkipWithError("the player made no scratch folder for the self-update");
            longestPerRun.push_back(longest);
            longestOfAllPerRun.push_back(longestOfAll);
        }
        state.SetIterationTime(Median(longestPerRun));
        state.counters["longest_frame_ms"] = Median(longestPerRun) * 1000;
        state.counters["longest_start_frame_ms"] = Median(longestOfAllPerRun) * 1000;
        // The two frame counts are those of the last round, while the times above are medians over
        // all rounds.
        state.counters["frames"] = frames;
        state.counters["update_frames"] = updateFrames;
    }
    korel::Engine::RemoveHook(a);
    korel::Engine::RemoveHook(b);
}

// ---- The MD5 check of a large file, warm, beside openssl and md5sum.
void Md5File(benchmark::State& state)
{
    fs::create_directories(g.work);
    fs::path file = g.work / "md5.bin";
    const uint64_t bytes = uint64_t(g.md5MiB) << 20;
    // Kept for the life of the process. A file left by an earlier run has the right size but no
    // known digest here, so the first call makes it again. The existence test must come before
    // file_size, which throws for a missing file.
    static std::string md5;
    if (md5.empty() || !fs::exists(file) || fs::file_size(file) != bytes) md5 = MakeFile(file, bytes);
    ReadWhole(file);
    for (auto _ : state) {
        std::vector<double> project, openssl, md5sum;
        for (int i = 0; i < g.rounds; ++i) {
            auto t0 = Clock::now();
            bool ok = LoadDllAccess::VerifyFileMd5(file.string(), md5);
            project.push_back(Seconds(t0, Clock::now()));
            // Guards the measurement: a check that answered false may have stopped early, and its
            // time would mean nothing.
            if (!ok) return state.SkipWithError("the project's MD5 differs");
            openssl.push_back(RunChild({"openssl", "md5", file.string()}).seconds);
            md5sum.push_back(RunChild({"md5sum", file.string()}).seconds);
        }
        // The main ratio is taken against the faster tool. With the project at 1.8 s, openssl at
        // 1.5 s and md5sum at 2 s, the ratio is 1.2, while ratio_md5sum shows 0.9.
        double best = std::min(Median(openssl), Median(md5sum));
        Report(state, project, best == Median(openssl) ? openssl : md5sum);
        state.counters["ratio_openssl"] = Median(project) / Median(openssl);
        state.counters["ratio_md5sum"] = Median(project) / Median(md5sum);
    }
}

// ---- The downloaded map read at a size, beside Python's json reading the same file (timed inside Python, without
// the interpreter's start).
void ReadMap(benchmark::State& state)
{
    const int entries = int(state.range(0));
    fs::create_directories(g.work);
    fs::path file = g.work / ("map-" + std::to_string(entries) + ".bytes");
    {
        // Each value is padded to 32 characters, so entry 123 has 29 letters and then its number.
        // The entry that the launcher looks for is written last, so a front-to-back reader passes
        // all the others first. It also closes the list, which is why every line in the loop can
        // end with a comma.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "{";
        for (int i = 0; i < entries; ++i)
            out << "\"assets/group" << i % 97 << "/file" << i << ".korel3d\": \"" << std::string(32 - std::to_string(i).size(), 'a')
                << i << "\",\n";
        out << "\"launch/launchaotupdate.korel3d\": \"launch/0123456789abcdef0123456789abcdef.korel3d\"}";
    }
    ReadWhole(file);
    for (auto _ : state) {
        std::vector<double> project, reference;
        for (int i = 0; i < g.rounds; ++i) {
            auto t0 = Clock::now();
            auto mapped = LoadDllAccess::TryReadAotUpdateMappedPath(file.string());
            project.push_back(Seconds(t0, Clock::now()));
            if (!mapped) return state.SkipWithError("the map did not read");
            fs::path timing = g.work / "python-seconds.txt";
            // No shell is involved, so the script's quotes and line breaks arrive unchanged, and
            // with -c the file name is sys.argv[1]. Python prints the time that it measured
            // itself, and RunChild sends that to the timing file.
            RunChild({"python3", "-c",
                      "import json,sys,time\nt=time.perf_counter()\njson.load(open(sys.argv[1],encoding='utf-8'))\n"
                      "print(time.perf_counter()-t)",
                      file.string()},
                     timing.string());
            reference.push_back(std::atof(ReadText(timing).c_str()));
        }
        Report(state, project, reference);
        // A steady value across the sizes means linear reading: 0.05 s for 100000 entries is 0.5
        // microseconds each.
        state.counters["project_us_per_entry"] = Median(project) / entries * 1e6;
    }
}

// ---- Every entry of a file archive read, beside one plain read of the file through a reused block (ratio) and one
// into fresh memory of the file's size (ratio_read_into_memory): each entry becomes an asset of its own, so the
// archive's reading holds every byte in memory as the second does.
void ReadArchive(benchmark::State& state)
{
    const int count = int(state.range(0));
    fs::create_directories(g.work);
    fs::path file = g.work / ("archive-" + std::to_string(count) + ".korel3d");
    {
        std::vector<korelfs::PackEntrySize> sizes;
        for (int i = 0; i < count; ++i)
            sizes.push_back({"assets/file" + std::to_string(i) + ".bytes", AssetBundle::EntryKind::Data, uint64_t(g.entryBytes)});
        // The head is made with one prefix block, which is why the load below starts at
        // kPrefixBlockSize; the two must change together.
        auto head = korelfs::PackHead("bench", sizes, 1);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
        // One buffer is written once per entry, so the bodies match the sizes given to the head
        // without the archive being held in memory.
        std::vector<char> bytes(size_t(g.entryBytes), 'x');
        for (int i = 0; i < count; ++i) out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    ReadWhole(file);
    korel::Log::SetConsole(false);
    for (auto _ : state) {
        std::vector<double> project, reference, intoMemory;
        for (int i = 0; i < g.rounds; ++i) {
            auto t0 = Clock::now();
            auto bundle = AssetBundle::LoadFromFile(file.string(), 0, korelfs::kPrefixBlockSize);
            // Adding up the sizes lets the row prove that every entry was read: 1000 entries of
            // 1024 bytes must give 1024000.
            size_t total = 0;
            for (auto& name : bundle->GetAllAssetNames()) total += bundle->LoadTextAsset(name)->bytes().size();
            // Unloading belongs to the timed span, just as ReadIntoMemory frees its buffer inside
            // its own.
            bundle->Unload(true);
            project.push_back(Seconds(t0, Clock::now()));
            if (total != size_t(count) * size_t(g.entryBytes)) return state.SkipWithError("entries missing");
            t0 = Clock::now();
            ReadWhole(file);
            reference.push_back(Seconds(t0, Clock::now()));
            t0 = Clock::now();
            ReadIntoMemory(file);
            intoMemory.push_back(Seconds(t0, Clock::now()));
        }
        Report(state, project, reference);
        state.counters["read_into_memory_s"] = Median(intoMemory);
        state.counters["ratio_read_into_memory"] = Median(project) / Median(intoMemory);
        state.counters["project_us_per_entry"] = Median(project) / count * 1e6;
    }
    korel::Engine::Shutdown();
}

// ---- Unloading many registered launch archives. No outside reference: the cost per archive shows the growth.
void UnloadRegistry(benchmark::State& state)
{
    const int count = int(state.range(0));
    korel::Log::SetConsole(false);
    // A tiny archive, packed once and loaded from memory many times, keeps the file system and the
    // entry's size out of the result.
    auto bytes = korelfs::Pack("a", {{"x.bytes", AssetBundle::EntryKind::Data, {1, 2, 3}}});
    for (auto _ : state) {
        std::vector<double> project;
        for (int i = 0; i < g.rounds; ++i) {
            for (int k = 0; k < count; ++k) {
                auto b = AssetBundle::LoadFromMemory(bytes);
                // Loads the entry so that each archive has an asset in use when it is unloaded.
                b->LoadTextAsset("x.bytes");
                // Each archive gets a name of its own, so that the registry holds `count` of them.
                LoadDll::StoreAssetBundle("archive" + std::to_string(k), b);
            }
            auto t0 = Clock::now();
            LoadDllAccess::UnloadLaunchAssetBundles(nullptr);
            project.push_back(Seconds(t0, Clock::now()));
            // Runs outside the timed span, before the next round registers the same names again.
            korel::Engine::Shutdown();
        }
        state.SetIterationTime(Median(project));
        state.counters["project_s"] = Median(project);
        // Linear growth keeps this value flat from 1000 to 100000 archives; a rising one shows
        // that each unload costs more as the registry grows.
        state.counters["project_us_per_archive"] = Median(project) / count * 1e6;
    }
}

// ---- Destroying many direct children of one parent: with the parent, or one by one from the front. The reference
// makes and frees as many plain blocks of a scene object's and a transform's size, so that the ratio stays flat
// while the destruction grows linearly.
void DestroyChildren(benchmark::State& state, bool oneByOne)
{
    const int count = int(state.range(0));
    korel::Log::SetConsole(false);
    for (auto _ : state) {
        std::vector<double> project, reference;
        for (int i = 0; i < g.rounds; ++i) {
            korel::Ref<korel::GameObject> parent(korel::GameObject::Create("parent"));
            // Kept in the order of creation, so the one-by-one case destroys the oldest child
            // first, which is the costly end for a list that closes its gaps.
            std::vector<korel::GameObject*> kids;
            kids.reserve(size_t(count));
            for (int k = 0; k < count; ++k) {
                kids.push_back(korel::GameObject::Create("child"));
                kids.back()->transform()->SetParent(parent->transform(), false);
            }
            // Taken when the parent and all the children exist. With 1000 children, 2000 objects
            // must be gone after the one-by-one case, and 2002 when the parent and its transform
            // go too.
            size_t before = korel::ObjectStore::Count();
            auto t0 = Clock::now();
            if (oneByOne)
                for (korel::GameObject* kid : kids) korel::DestroyImmediate(kid);
            else
                korel::DestroyImmediate(parent.get());
            project.push_back(Seconds(t0, Clock::now()));
            // Each child went with its transform; the parent (and its transform) only when it was destroyed.
            if (korel::ObjectStore::Count() != before - 2 * size_t(count) - (oneByOne ? 0 : 2) || parent.alive() != oneByOne ||
                (oneByOne && parent->transform()->childCount() != 0))
                return state.SkipWithError("children left");
            // Placed between the two timed spans, so that neither side pays for it.
            korel::Engine::Shutdown();
            t0 = Clock::now();
            // Two blocks per child, one at an even index for the object and one at the next for
            // its transform: 1000 children make 2000 blocks.
            std::vector<std::unique_ptr<char[]>> blocks(2 * size_t(count));
            for (size_t k = 0; k < blocks.size(); k += 2) {
                blocks[k].reset(new char[sizeof(korel::GameObject)]);
                blocks[k + 1].reset(new char[sizeof(korel::Transform)]);
                benchmark::DoNotOptimize(blocks[k].get());
            }
            // Freeing is timed as well, so it is done here explicitly and not left to the end of
            // the scope.
            blocks.clear();
            reference.push_back(Seconds(t0, Clock::now()));
        }
        Report(state, project, reference);
        state.counters["project_us_per_child"] = Median(project) / count * 1e6;
    }
}

// ---- korel-pack on a large input, beside cat copying it; with the memory each needed.
void Pack(benchmark::State& state)
{
    fs::create_directories(g.work);
    fs::path input = g.work / "pack-input.bin";
    const uint64_t bytes = uint64_t(g.packMiB) << 20;
    // An input of the right size from an earlier run is used again, since nothing here depends on
    // its digest; existence is tested first because file_size throws for a missing file.
    if (!fs::exists(input) || fs::file_size(input) != bytes) MakeFile(input, bytes);
    ReadWhole(input);
    fs::path packed = g.work / "pack-output.korel3d", copied = g.work / "cat-output.bin";
    for (auto _ : state) {
        std::vector<double> project, reference, projectRss, referenceRss;
        for (int i = 0; i < g.rounds; ++i) {
            auto p = RunChild({kPack.string(), "--out", packed.string(), input.string()});
            if (p.code != 0) return state.SkipWithError("korel-pack failed");
            // Outputs are deleted after each run, so that every round writes a new file and the
            // scratch folder does not hold both copies at once.
            fs::remove(packed);
            // cat writes to its standard output, which RunChild sends into the copy.
            auto c = RunChild({"cat", input.string()}, copied.string());
            fs::remove(copied);
            project.push_back(p.seconds);
            reference.push_back(c.seconds);
            projectRss.push_back(p.maxRssMiB);
            referenceRss.push_back(c.maxRssMiB);
        }
        Report(state, project, reference);
        state.counters["project_max_rss_MiB"] = Median(projectRss);
        state.counters["reference_max_rss_MiB"] = Median(referenceRss);
    }
}

// Splits at commas, so "1000,10000" gives two sizes and an empty text gives none. An item that
// does not start with a number makes std::stoi throw.
std::vector<int> ParseList(const std::string& v)
{
    std::vector<int> out;
    std::stringstream in(v);
    for (std::string item; std::getline(in, item, ',');) out.push_back(std::stoi(item));
    return out;
}

void Usage()
{
    std::cout << "bench_launcher [options] [Google Benchmark options, e.g. --benchmark_filter=Map]\n"
                 "  --selfupdate-mib=N      padding of the self-update archive (default 512)\n"
                 "  --md5-mib=N             size of the MD5 file (default 1024)\n"
                 "  --pack-mib=N            size of korel-pack's input (default 512)\n"
                 "  --map-entries=A,B,C     entries of the downloaded map (default 1000,10000,100000)\n"
                 "  --archive-entries=A,B,C entries of the archive read whole (default 1000,10000,100000)\n"
                 "  --entry-bytes=N         bytes of each of those entries (default 1024)\n"
                 "  --unload-archives=A,B,C registered archives unloaded (default 1000,10000,100000)\n"
                 "  --children=A,B,C        direct children of the parent destroyed (default 1000,10000,100000)\n"
                 "  --rounds=N              alternating rounds per row, medians reported (default 3)\n"
                 "  --work=DIR              scratch folder (default build/bench-launcher)\n";
}

}  // namespace

int main(int argc, char** argv)
{
    // Collects the arguments that are not this program's own, for Google Benchmark; the program
    // name stays first, as its Initialize expects.
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // "--rounds=5" splits into "--rounds" and "5". Without an equals sign, the whole argument
        // is the key and the value is empty.
        auto eq = a.find('=');
        std::string key = a.substr(0, eq), value = eq == std::string::npos ? "" : a.substr(eq + 1);
        if (key == "--selfupdate-mib") g.selfUpdateMiB = std::stoi(value);
        else if (key == "--md5-mib") g.md5MiB = std::stoi(value);
        else if (key == "--pack-mib") g.packMiB = std::stoi(value);
        else if (key == "--map-entries") g.mapEntries = ParseList(value);
        else if (key == "--archive-entries") g.archiveEntries = ParseList(value);
        else if (key == "--entry-bytes") g.entryBytes = std::stoi(value);
        else if (key == "--unload-archives") g.unloadArchives = ParseList(value);
        else if (key == "--children") g.children = ParseList(value);
        else if (key == "--rounds") g.rounds = std::max(1, std::stoi(value));
        else if (key == "--work") g.work = value;
        else if (key == "--help") {
            // Prints the options of this program and passes the flag on, so that Google Benchmark
            // adds its own help.
            Usage();
            rest.push_back(argv[i]);
        } else rest.push_back(argv[i]);
    }
    korel::Log::SetConsole(false);
    // One iteration with manual time: the rows repeat the work in their own rounds and hand over
    // the median, so the library must neither repeat them nor time them. The returned pointer lets
    // sizes be added afterwards.
    auto row = [](const std::string& name, std::function<void(benchmark::State&)> fn) {
        return benchmark::RegisterBenchmark(name.c_str(), fn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    row("SelfUpdate/RealClock", [](benchmark::State& s) { SelfUpdate(s, false); });
    row("SelfUpdate/VirtualClock", [](benchmark::State& s) { SelfUpdate(s, true); });
    row("DownloadRate", DownloadRate);
    row("LongestFrameDuringSelfUpdate", LongestFrame);
    row("Md5OfFile", Md5File);
    auto* map = row("ReadDownloadedMap", ReadMap);
    // Each Arg adds a run with its size in the name, such as ReadDownloadedMap/1000, and the row
    // reads it back through state.range(0).
    for (int n : g.mapEntries) map->Arg(n);
    auto* archive = row("ReadEveryArchiveEntry", ReadArchive);
    for (int n : g.archiveEntries) archive->Arg(n);
    auto* unload = row("UnloadRegistryArchives", UnloadRegistry);
    for (int n : g.unloadArchives) unload->Arg(n);
    auto* withParent = row("DestroyParentOfChildren", [](benchmark::State& s) { DestroyChildren(s, false); });
    auto* oneByOne = row("DestroyChildrenOneByOne", [](benchmark::State& s) { DestroyChildren(s, true); });
    // Both ways of destroying get the same sizes, so that their rows can be compared line by line.
    for (int n : g.children) {
        withParent->Arg(n);
        oneByOne->Arg(n);
    }
    row("KorelPack", Pack);
    int count = int(rest.size());
    // Takes the flags it knows out of `rest` and lowers `count` to match, which is why both are
    // passed in changeable form.
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
