// The bindings against stand-in libraries that record what reaches them. Each test runs in a process of its own:
// the libraries a binding loads, and the entries it finds, stay for the life of the process.
#include "support/FreshProcess.h"
#include "probe/Probe.h"
#include "support/EngineTest.h"

#include "HelpAssemble/ExternBridge/ExternBridge.h"

#include <korel/platform/Application.h>
#include <korel/platform/NativeLibrary.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace korel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

ProbeCall& Last(const char* library)
{
    auto fn = reinterpret_cast<ProbeCall* (*)()>(NativeLibrary::GetExport(library, "Probe_Last"));
    return *fn();
}
// Widens a pointer to the 64-bit form in which the libraries record arguments; null becomes 0.
template <class T>
uint64_t P(T* p)
{
    return uint64_t(reinterpret_cast<uintptr_t>(p));
}
// Sign-extends, so I(-5) is 0xFFFFFFFFFFFFFFFB, the form expected for a negative argument.
uint64_t I(int64_t v) { return uint64_t(v); }

void OnSuccess(uint32_t) {}
// Written by OnSuccessRecord when the library calls it back during Initialize, and read by the
// test afterwards.
uint32_t s_connected = 0;
void OnSuccessRecord(uint32_t cid) { s_connected = cid; }
void OnFail(int32_t, uint32_t) {}
void OnDisc(int32_t, uint32_t) {}
void OnRecv(void*, int32_t, uint32_t, uint32_t) {}
void OnLogs(int32_t, uint32_t, uint32_t) {}
int32_t OnStr(void*) { return 0; }
int32_t OnCryptStr(void*) { return 0; }
int32_t OnInt(int32_t) { return 0; }
void OnInitOk(int32_t) {}

class BridgeProbeTest : public EngineTest {
protected:
    void UseProbes(const std::string& folder) { Application::SetNativePluginsPath(KOREL_BRIDGE_PROBES "/" + folder); }
};

// Runs two failing calls against an empty plugin folder, then puts the library there and calls
// again. The last call can succeed only if the earlier failures were not remembered.
TEST_F(BridgeProbeTest, MissingLibraryFailsNamingItThenLoadsOnceInPlace)
{
    if (!InFreshProcess()) return;
    fs::path folder = TempDir();
    Application::SetNativePluginsPath(folder.string());
    const uint64_t lookups = NativeLibrary::lookupCount();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            ExternBridge::InitNDK();
            // Reached only if the binding returns without throwing; FAIL then leaves the test at
            // once.
            FAIL() << "InitNDK ran without its library";
        } catch (const DllNotFoundException& e) {
            EXPECT_THAT(e.what(), HasSubstr("'BlueDoveMediaRender'"));
            EXPECT_THAT(e.what(), HasSubstr("libBlueDoveMediaRender.so: cannot open shared object file"));
        }
    }
    EXPECT_EQ(NativeLibrary::lookupCount(), lookups) << "no entry is looked up in a library that did not load";

    fs::copy_file(KOREL_BRIDGE_PROBES "/probe/libBlueDoveMediaRender.so", folder / "libBlueDoveMediaRender.so");
    ExternBridge::InitNDK();
    EXPECT_STREQ(Last("BlueDoveMediaRender").entry, "InitNDK");
    // One call recorded: the two failed attempts never reached the library.
    EXPECT_EQ(Last("BlueDoveMediaRender").calls, 1);
    EXPECT_EQ(ExternBridge::EasyMovieTextureRender(), reinterpret_cast<void*>(kProbePointer));
}

// The library in the "partial" folder loads but has no Crypt_ReleaseAll, so the failure comes from
// the look-up of the entry and not from loading.
TEST_F(BridgeProbeTest, MissingEntryFailsNamingItAndLeavesTheOtherBindingsWorking)
{
    if (!InFreshProcess()) return;
    UseProbes("partial");
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Read anew for each attempt, so the second one must add a look-up of its own as well.
        const uint64_t lookups = NativeLibrary::lookupCount();
        try {
            ExternBridge::Crypt::Crypt_ReleaseAll();
            FAIL() << "Crypt_ReleaseAll ran without its entry";
        } catch (const EntryPointNotFoundException& e) {
            EXPECT_THAT(e.what(), HasSubstr("'Crypt_ReleaseAll'"));
            EXPECT_THAT(e.what(), HasSubstr("'cryptopp'"));
            EXPECT_THAT(e.what(), HasSubstr("undefined symbol: Crypt_ReleaseAll"));
        }
        EXPECT_EQ(NativeLibrary::lookupCount(), lookups + 1) << "a failed look-up is not cached: every call tries";
    }
    // These entries are in the same library as the one not found, and must still resolve after
    // that failure.
    EXPECT_EQ(ExternBridge::Crypt::Crypt_Initlib(3), kProbeInt);
    ExternBridge::Crypt::Crypt_Release(3);
    EXPECT_STREQ(Last("cryptopp").entry, "Crypt_Release");
    EXPECT_EQ(Last("cryptopp").args[0], 3u);
}

// One row of the table: a binding to call, the library and entry that should receive it, and what
// should arrive and come back. A binding without a result is given 0. The lambdas may hold
// references to the test's arrays, so the rows must not outlive them.
struct BindingCase {
    const char* library;
    const char* entry;
    std::function<uint64_t()> call;  // the binding's result, widened
    std::vector<uint64_t> args;
    uint64_t result;
};

// Goes through the table row by row, then checks Initialize by itself, since its text is copied
// and its callbacks are called.
TEST_F(BridgeProbeTest, EveryBindingReachesItsEntryWithItsArgumentsInOrderAndReturnsItsResult)
{
    if (!InFreshProcess()) return;
    UseProbes("probe");
    // The rows compare the addresses of these buffers, so the arrays must not be resized once the
    // table is built.
    std::vector<uint8_t> a(8, 7), b(8, 9);
    const uint64_t probeInt = uint64_t(int64_t(kProbeInt));
    const uint64_t none = 0;
    // Arguments within a call differ, so a swapped pair would show. Unsigned values with the top
    // bit set must arrive zero-extended: 0x80000001 has to stay that and not become
    // 0xFFFFFFFF80000001. GetHostAddress returns the probe pointer plus its argument, so 5 must
    // come back as an offset of 5.
    const std::vector<BindingCase> cases = {
        {"BlueDoveMediaRender", "InitNDK", [] { ExternBridge::InitNDK(); return uint64_t(0); }, {}, 0},
        {"BlueDoveMediaRender", "EasyMovieTextureRender", [] { return P(ExternBridge::EasyMovieTextureRender()); },
         {}, kProbePointer},
        {"enet", "Send", [&] { return I(ExternBridge::Send(&a, -5, 0x80000001u)); }, {P(a.data()), I(-5), 0x80000001u},
         probeInt},
        {"enet", "enet_initialize", [] { return I(ExternBridge::enet_initialize()); }, {}, probeInt},
        {"enet", "enet_deinitialize", [] { ExternBridge::enet_deinitialize(); return none; }, {}, 0},
        {"enet", "Run", [] { return I(ExternBridge::Run()); }, {}, probeInt},
        {"enet", "ShutDown", [] { return I(ExternBridge::ShutDown(0xFFFFFFFFu)); }, {0xFFFFFFFFu}, probeInt},
        {"enet", "GetStatistic", [] { return P(ExternBridge::GetStatistic()); }, {}, kProbePointer},
        {"enet", "GetHostAddress", [] { return P(ExternBridge::GetHostAddress(5)); }, {5}, kProbePointer + 5},
        {"cryptopp", "Crypt_Release", [] { ExternBridge::Crypt::Crypt_Release(-2); return none; }, {I(-2)}, 0},
        {"cryptopp", "Crypt_ReleaseAll", [] { ExternBridge::Crypt::Crypt_ReleaseAll(); return none; }, {}, 0},
        {"cryptopp", "Crypt_InitCb",
         [] { ExternBridge::Crypt::Crypt_InitCb(&OnCryptStr, &OnInt, &OnInitOk); return none; },
         {P(reinterpret_cast<void*>(&OnCryptStr)), P(reinterpret_cast<void*>(&OnInt)),
          P(reinterpret_cast<void*>(&OnInitOk))},
         0},
        {"cryptopp", "Crypt_Initlib", [] { return I(ExternBridge::Crypt::Crypt_Initlib(4)); }, {4}, probeInt},
        {"cryptopp", "Crypt_Decrypt", [&] { return I(ExternBridge::Crypt::Crypt_Decrypt(&a, &b, 3, 1)); },
         {P(a.data()), P(b.data()), 3, 1}, probeInt},
        {"cryptopp", "Crypt_Encrypt", [&] { return I(ExternBridge::Crypt::Crypt_Encrypt(&b, &a, 2, 6)); },
         {P(b.data()), P(a.data()), 2, 6}, probeInt},
        {"cryptopp", "Crypt_GetKey", [&] { return I(ExternBridge::Crypt::Crypt_GetKey(&a, 4, 9, 2)); },
         {P(a.data()), 4, 9, 2}, probeInt},
        {"cryptopp", "Crypt_InitAES", [&] { return I(ExternBridge::Crypt::Crypt_InitAES(&b, 32, 7)); },
         {P(b.data()), 32, 7}, probeInt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The call has to come first, because the record read below describes the latest call into
        // that library.
        EXPECT_EQ(c.call(), c.result);
        const ProbeCall& last = Last(c.library);
        EXPECT_STREQ(last.entry, c.entry);
        // Compares only the arguments the row lists; for an entry without parameters the name and
        // result are the whole check.
        for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(last.args[i], c.args[i]) << "argument " << i;
    }

    // Initialize: a fresh copy of the text, the callbacks' own addresses, and a uint32 result kept whole.
    std::string ip = "127.0.0.1 主机";
    EXPECT_EQ(ExternBridge::Initialize(ip, 4242, &OnSuccessRecord, &OnFail, &OnDisc, &OnRecv, &OnLogs, &OnStr),
              kProbeCid);
    const ProbeCall& init = Last("enet");
    EXPECT_STREQ(init.entry, "Initialize");
    EXPECT_STREQ(init.text, ip.c_str());
    EXPECT_NE(init.args[0], P(ip.c_str())) << "the library gets a copy of the text, not the caller's own";
    EXPECT_EQ(init.args[1], 4242u);
    const std::vector<uint64_t> callbacks = {
        P(reinterpret_cast<void*>(&OnSuccessRecord)), P(reinterpret_cast<void*>(&OnFail)),
        P(reinterpret_cast<void*>(&OnDisc)),          P(reinterpret_cast<void*>(&OnRecv)),
        P(reinterpret_cast<void*>(&OnLogs)),          P(reinterpret_cast<void*>(&OnStr))};
    // The text is argument 0 and the number 4242 is argument 1, so the six callbacks are arguments
    // 2 to 7.
    for (size_t i = 0; i < callbacks.size(); ++i) EXPECT_EQ(init.args[2 + i], callbacks[i]) << "callback " << i;
    EXPECT_EQ(s_connected, 4242u) << "the library calls the callback it was given";
    s_connected = 0;
}

// An absent text, array or callback must arrive as a null pointer, while an empty string still
// arrives as a real address.
TEST_F(BridgeProbeTest, NoneReachesTheLibraryAsNullPointers)
{
    if (!InFreshProcess()) return;
    UseProbes("probe");
    ExternBridge::Initialize(std::nullopt, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Argument 1 is left out because it holds the number 1, not a pointer.
    for (int i : {0, 2, 3, 4, 5, 6, 7}) EXPECT_EQ(Last("enet").args[i], 0u) << "argument " << i;
    ExternBridge::Initialize(std::string(), 1, &OnSuccess, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(Last("enet").args[0], 0u) << "empty text is text, not none";
    ExternBridge::Send(nullptr, 0, 1);
    EXPECT_EQ(Last("enet").args[0], 0u);
    ExternBridge::Crypt::Crypt_InitCb(nullptr, nullptr, nullptr);
    // Joined with OR, the three are 0 only if each one is 0.
    EXPECT_EQ(Last("cryptopp").args[0] | Last("cryptopp").args[1] | Last("cryptopp").args[2], 0u);
    ExternBridge::Crypt::Crypt_Encrypt(nullptr, nullptr, 4, 0);
    EXPECT_EQ(Last("cryptopp").args[0] | Last("cryptopp").args[1], 0u);
    ExternBridge::Crypt::Crypt_Decrypt(nullptr, nullptr, 4, 0);
    EXPECT_EQ(Last("cryptopp").args[0] | Last("cryptopp").args[1], 0u);
    ExternBridge::Crypt::Crypt_GetKey(nullptr, 4, 0, 0);
    EXPECT_EQ(Last("cryptopp").args[0], 0u);
    ExternBridge::Crypt::Crypt_InitAES(nullptr, 32, 0);
    EXPECT_EQ(Last("cryptopp").args[0], 0u);
}

// Checks that the library works on the caller's own arrays: with a temporary copy that was not
// copied back, the zeros set here would remain.
TEST_F(BridgeProbeTest, BytesTheLibraryWritesAreInTheCallersArray)
{
    if (!InFreshProcess()) return;
    UseProbes("probe");
    std::vector<uint8_t> key(6, 0);
    ExternBridge::Crypt::Crypt_GetKey(&key, 6, 0, 0);
    EXPECT_EQ(key, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

    std::vector<uint8_t> plain = {10, 20, 30, 40}, cipher(4, 0), back(4, 0);
    ExternBridge::Crypt::Crypt_Encrypt(&plain, &cipher, 3, 0);
    EXPECT_EQ(cipher, (std::vector<uint8_t>{11, 22, 33, 0})) << "only nlen bytes, straight into the array";
    ExternBridge::Crypt::Crypt_Decrypt(&cipher, &back, 4, 0);
    EXPECT_EQ(back, (std::vector<uint8_t>{12, 24, 36, 4}));
}

// The first call looks the entry up and the second uses what was found, yet both reach the
// library. The count holds only in a process where Run was not resolved before.
TEST_F(BridgeProbeTest, TwoCallsOfRunResolveItOnce)
{
    if (!InFreshProcess()) return;
    UseProbes("probe");
    const uint64_t before = NativeLibrary::lookupCount();
    ExternBridge::Run();
    ExternBridge::Run();
    EXPECT_EQ(NativeLibrary::lookupCount(), before + 1);
    EXPECT_EQ(Last("enet").calls, 2);
}

}  // namespace
}  // namespace korel::test
