// A broken or hostile update server, as the player meets it: each fault ends in the retry dialog (or, where the
// launcher goes on without the patch, in the boot going on), never in a launcher that hangs; once the server is
// sound again, the player's tap on the dialog installs the update.
#include "RemoteFixture.h"
#include "support/RawHttpServer.h"

#include "Launch/LaunchHealthNoticeView.h"

#include <korel/ui/Input.h>
#include <korel/ui/RectTransform.h>

using namespace selfupdate_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

enum class Misdeed {
    None,
    NeverAccepted,   // the connection attempt is never answered
    Stall,           // accepts, reads the request, sends nothing
    Trickle,         // the right head, then a byte a second
    Drop,            // half of the body, then the connection closes
    LongerThanSent,  // a length beyond the body, then the connection closes
    ShorterThanSent, // a length short of the body: the rest is never read
    Huge,            // far more than the patch lists, or than a text in memory may hold
};

struct Fault {
    const char* name;
    bool onPatch;  // else on the archive download
    Misdeed misdeed;
    const char* error;  // the request's error text ("" when the request itself succeeds)
};

const Fault kFaults[] = {
    {"PatchNeverAccepted", true, Misdeed::NeverAccepted,
     "Connect timed out: no connection within 0.5 s (settings member \"webRequestConnectTimeout\")"},
    {"PatchStalls", true, Misdeed::Stall,
     "Transfer stalled: less than 1024 bytes a second for 1 s (settings member \"webRequestStallTimeout\")"},
    {"PatchTrickles", true, Misdeed::Trickle,
     "Transfer stalled: less than 1024 bytes a second for 1 s (settings member \"webRequestStallTimeout\")"},
    {"PatchIsHuge", true, Misdeed::Huge,
     "Response larger than the limit of 65536 bytes for a body in memory (settings member \"webRequestMaxMemoryBytes\")"},
    {"PatchLongerThanSent", true, Misdeed::LongerThanSent, "transfer closed with 1000 bytes remaining to read"},
    {"PatchCutShort", true, Misdeed::ShorterThanSent, ""},
    {"ArchiveStalls", false, Misdeed::Stall,
     "Transfer stalled: less than 1024 bytes a second for 1 s (settings member \"webRequestStallTimeout\")"},
    {"ArchiveTrickles", false, Misdeed::Trickle,
     "Transfer stalled: less than 1024 bytes a second for 1 s (settings member \"webRequestStallTimeout\")"},
    {"ArchiveDropped", false, Misdeed::Drop, "transfer closed with 1500 bytes remaining to read"},
    {"ArchiveLongerThanSent", false, Misdeed::LongerThanSent, "Response larger than its expected size of 3000 bytes"},
    {"ArchiveShorterThanSent", false, Misdeed::ShorterThanSent, ""},
    {"ArchiveIsHuge", false, Misdeed::Huge, "Response larger than its expected size of 3000 bytes"},
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class NetworkFaults : public RemoteTest, public ::testing::WithParamInterface<Fault> {
protected:
    void SetUp() override
    {
        RemoteTest::SetUp();
        korel::Application::SetSettings(
            {{"webRequestConnectTimeout", 0.5}, {"webRequestStallTimeout", 1}, {"webRequestMaxMemoryBytes", 65536}});
        server = std::make_unique<korel::test::RawHttpServer>([this](korel::test::RawConnection& c) { Serve(c); });
        WriteFile(dataroot / "info" / "ver.json", R"({"platform":"android","logicVersion":"1.0.0"})");
        WriteFile(dataroot / "launch" / "launchaotupdate.korel3d", "builtin archive v1");
        PointAt(GetParam().misdeed == Misdeed::NeverAccepted ? unanswered.Url("/") : server->Url("/"));
        archive = std::string(3000, 'a');
        for (size_t i = 0; i < archive.size(); ++i) archive[i] = char('a' + i * 7 % 26);
        archiveUrlPath = "/v7/" + Md5Of(archive) + ".korel3d";
        nlohmann::json files = {{{"path", "launch/launchaotupdate.korel3d"}, {"md5", Md5Of(archive)}, {"size", archive.size()}}};
        WriteFile(remoteDir / "1.0.0" / "patch.json", nlohmann::json{{"ver", "v7"}, {"p", 1}, {"files", files}}.dump());
        WriteFile(remoteDir / archiveUrlPath.substr(1), archive);
        misdeed = GetParam().misdeed;
    }
    void TearDown() override
    {
        server.reset();
        RemoteTest::TearDown();
    }
    void PointAt(const std::string& resUrl)
    {
        WriteFile(dataroot / "info" / "version.json", nlohmann::json{{"ResUrl", resUrl}}.dump());
    }

    // Serves the remote folder, misbehaving on the fault's file.
    void Serve(korel::test::RawConnection& c)
    {
        const std::string body = ReadFile(remoteDir / c.path.substr(1));
        const bool target = c.path == (GetParam().onPatch ? "/1.0.0/patch.json" : archiveUrlPath);
        switch (target ? misdeed.load() : Misdeed::None) {
        case Misdeed::None:
        case Misdeed::NeverAccepted:
            if (body.empty()) {
                c.SendHead(0, "404 Not Found");
            } else if (c.SendHead((long long)body.size())) {
                c.Send(body);
            }
            return;
        case Misdeed::Stall: c.Hold(); return;
        case Misdeed::Trickle:
            if (!c.SendHead((long long)body.size())) return;
            for (char ch : body)
                if (!c.Send(std::string(1, ch)) || !c.Sleep(1000ms)) return;
            return;
        case Misdeed::Drop:
            if (c.SendHead((long long)body.size())) c.Send(body.substr(0, body.size() / 2));
            return;
        case Misdeed::LongerThanSent:
            if (c.SendHead((long long)body.size() + 1000)) c.Send(body);
            return;
        case Misdeed::ShorterThanSent:
            if (c.SendHead((long long)body.size() / 2)) c.Send(body);
            return;
        case Misdeed::Huge:
            if (!c.SendHead(-1)) return;
            for (int i = 0; i < 1024 && c.Send(std::string(4096, ' ')); ++i) {
            }
            return;
        }
    }

    korel::GameObject* Dialog() { return korel::GameObject::Find("okBtn"); }
    void TapDialog()
    {
        auto* rect = dynamic_cast<korel::RectTransform*>(Dialog()->transform());
        korel::Input::QueueTap(rect->WorldRect().center());
    }

    korel::test::UnansweredPort unanswered;
    std::unique_ptr<korel::test::RawHttpServer> server;
    std::atomic<Misdeed> misdeed{Misdeed::None};
    std::string archive, archiveUrlPath;
};

}  // namespace

TEST_P(NetworkFaults, EndInTheRetryDialogOrTheBootGoesOn)
{
    const Fault& fault = GetParam();
    std::vector<bool> finished;
    auto handle = StartRetryLoopWithLiveView(finished);
    ASSERT_TRUE(RunUntil([&] { return handle.done() || Dialog() != nullptr; })) << "the launcher hangs";

    const std::string base = fault.misdeed == Misdeed::NeverAccepted ? unanswered.Url("/") : server->Url("/");
    const std::string patchUrl = base + "1.0.0/patch.json";
    if (fault.onPatch && fault.misdeed == Misdeed::ShorterThanSent) {
        // Half a patch is no patch: the launcher goes on with what it has, and shows nothing.
        EXPECT_TRUE(handle.done());
        EXPECT_EQ(finished, std::vector<bool>{false});
        EXPECT_TRUE(log->ContainsPart("[LoadDll] parse remote patch failed: "));
        EXPECT_FALSE(log->ContainsPart("show retry dialog"));
        return;
    }
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_FALSE(handle.done());
    if (fault.onPatch) {
        EXPECT_TRUE(log->Contains("[LoadDll] read failed: " + patchUrl + " error:" + fault.error));
        EXPECT_TRUE(log->Contains("[LoadDll] launchaotupdate self update remote patch missing: " + patchUrl));
    } else if (fault.misdeed == Misdeed::ShorterThanSent) {
        EXPECT_TRUE(log->ContainsPart("[LoadDll] md5 mismatch: "));
    } else {
        EXPECT_TRUE(log->Contains("[LoadDll] download failed: " + base + archiveUrlPath.substr(1) + " error:" + fault.error));
    }
    EXPECT_TRUE(log->Contains("[LoadDll] launchaotupdate self update failed, show retry dialog."));
    // Whatever the server sent, no more than the patch lists was kept.
    const fs::path scratchArchive = persistent / "tmpDL" / "AotUpdate" / "launchaotupdate" / (Md5Of(archive) + ".korel3d");
    std::error_code ec;
    EXPECT_LE(fs::exists(scratchArchive) ? fs::file_size(scratchArchive) : 0, archive.size());
    EXPECT_FALSE(fs::exists(persistent / "AotUpdate" / "launch" / "launchaotupdate.korel3d"));

    // The server mends; the player taps, and the next attempt installs the update.
    misdeed = Misdeed::None;
    PointAt(server->Url("/"));
    TapDialog();
    ASSERT_TRUE(RunUntil([&] { return handle.done(); }));
    EXPECT_EQ(finished, (std::vector<bool>{false, true}));
    EXPECT_EQ(ReadFile(persistent / "AotUpdate" / "launch" / "launchaotupdate.korel3d"), archive);
    EXPECT_TRUE(korel::AppProcess::restartScheduled());
}

INSTANTIATE_TEST_SUITE_P(Server, NetworkFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });
