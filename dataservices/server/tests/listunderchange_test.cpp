// The provider list while one provider is unregistered and registered
// again and again, by another thread or another process: every listing
// holds every other provider exactly once, and every dataset of another
// provider opens.
#include "kshive.h"
#include "servertest.h"
#include "testprovider.h"

#include "access/fakeservers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace servertest;

namespace {

// Providers nobody touches, listed after the full test provider (their
// class identifiers sort after its {6E0B7A12-...}); the last one alone
// has a data server (fake slot 1), which takes the dataset: a list read
// key by key loses the last key whenever a key is added before it during
// the read.
constexpr int kUntouched = 8;
constexpr int kRounds = 20;  // unregistrations and registrations of the full provider

std::wstring untouchedId(int n)
{
    return L"{A1000000-0000-4000-8000-00000000000" + std::to_wstring(n) + L"}";
}

std::wstring untouchedName(int n)
{
    return L"P.Untouched" + std::to_wstring(n);
}

struct Tally {
    std::atomic<int> listings{0}, badListings{0}, opens{0}, failedOpens{0};
    std::mutex mutex;
    std::string firstBad;

    void bad(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (firstBad.empty())
            firstBad = what;
    }
};

// A listing that lacks an untouched provider or holds one twice.
void listOnce(Tally& tally)
{
    std::vector<std::wstring> names = classNamesOf(newServer());
    ++tally.listings;
    for (int n = 1; n <= kUntouched; ++n) {
        const auto times = std::count(names.begin(), names.end(), untouchedName(n));
        if (times != 1) {
            ++tally.badListings;
            tally.bad("a listing holds " + ks::reg::utf8FromWide(untouchedName(n)) + " " + std::to_string(times) +
                      " times");
            return;
        }
    }
}

// A dataset only the last untouched provider takes.
void openOnce(Tally& tally)
{
    ks::ComPtr<IKSDataAccess> access;
    ks::ComPtr<IKSDataServer> server;
    HRESULT hr = CoCreateInstance(CLSID_KSDataAccess, nullptr, CLSCTX_INPROC_SERVER, IID_IKSDataAccess, access.out());
    if (SUCCEEDED(hr))
        hr = access->OpenDataset(ks::Bstr(L"/data/run"), &server);
    ++tally.opens;
    if (FAILED(hr) || !server) {
        ++tally.failedOpens;
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        tally.bad(std::string("an open failed: ") + code);
    }
}

class ProviderListUnderChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ks::test::registerComponents({kServerModule, kTestProviderModule, "ks_dataaccess_test_servers"}));
        for (int n = 1; n <= kUntouched; ++n) {
            auto values = goodValues(untouchedName(n));
            for (auto& v : values)
                if (v.first == L"DataServer Class ID")
                    v.second = sz(n == kUntouched ? ks::guidToString(fakeServerClsid(1)) : std::wstring());
            writeKey(kRoot + L"\\" + untouchedId(n), values);
        }
        writeKey(std::wstring(kFakeScriptKey) + L"\\Server1", {{L"Valid", dword(1)}});
    }

    // Lists the providers and opens datasets on four threads until
    // `changing` returns.
    static void readAround(const std::function<void()>& changing, Tally& tally)
    {
        std::atomic<bool> done{false};
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&, t] {
                while (!done)
                    t % 2 ? openOnce(tally) : listOnce(tally);
            });
        changing();
        done = true;
        for (std::thread& r : readers)
            r.join();
        std::printf("%d listings, %d opens while the list changed\n", tally.listings.load(), tally.opens.load());
    }
};

TEST_F(ProviderListUnderChange, AnotherThreadRegistering)
{
    Tally tally;
    readAround(
        [] {
            ks::ComPtr<IKSProviderServer> server = newServer();
            ks::ComPtr<IKSDataProvider> provider;
            ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KSTestFullProvider, nullptr, CLSCTX_ALL, IID_IKSDataProvider,
                                             provider.out()));
            for (int i = 0; i < kRounds; ++i) {
                ASSERT_EQ(S_OK, server->UnregisterDataProvider(provider.get()));
                ASSERT_EQ(S_OK, server->RegisterDataProvider(provider.get()));
            }
        },
        tally);
    EXPECT_EQ(0, tally.badListings.load()) << tally.firstBad;
    EXPECT_EQ(0, tally.failedOpens.load()) << tally.firstBad;
    EXPECT_GT(tally.listings.load(), 0);
    EXPECT_GT(tally.opens.load(), 0);
}

TEST_F(ProviderListUnderChange, AnotherProcessRegistering)
{
    const std::string toggler = std::string(KS_BIN_DIR) + "/ks_providerserver_test_toggler";
    const std::string rounds = std::to_string(kRounds);
    Tally tally;
    readAround(
        [&] {
            char* argv[] = {const_cast<char*>(toggler.c_str()), const_cast<char*>(rounds.c_str()), nullptr};
            pid_t pid = 0;
            ASSERT_EQ(0, posix_spawn(&pid, toggler.c_str(), nullptr, nullptr, argv, environ));
            int status = 0;
            ASSERT_EQ(pid, waitpid(pid, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        },
        tally);
    EXPECT_EQ(0, tally.badListings.load()) << tally.firstBad;
    EXPECT_EQ(0, tally.failedOpens.load()) << tally.firstBad;
    EXPECT_GT(tally.listings.load(), 0);
    EXPECT_GT(tally.opens.load(), 0);
}

}  // namespace
