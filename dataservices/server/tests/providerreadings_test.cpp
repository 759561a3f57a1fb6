// A program asking which providers there are and creating them, while
// another registers and unregisters a provider component whole: each
// reading, made inside one registry snapshot, lists only providers it can
// create.
#include "kshive.h"
#include "servertest.h"
#include "testprovider.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace servertest;

namespace {

constexpr int kRegistrationRounds = 40;  // unregistrations and registrations of the test provider component

struct ReadingTally {
    int readings = 0, listing = 0, notListing = 0;
    int half = 0;  // readings listing a provider that could not be created
    std::string firstHalf;
};

// One reading: the provider list, then each listed provider created, all
// from one snapshot. Between the two, time for other commits to come.
void readProviders(ReadingTally& tally)
{
    const ks::RegistrySnapshot snapshot;
    ks::ComPtr<IKSProviderServer> server;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KSProviderServer, nullptr, CLSCTX_ALL, IID_IKSProviderServer,
                                     server.out()));
    std::vector<std::wstring> listed;
    const LONG count = countOf(server.get());
    for (LONG i = 1; i <= count; ++i) {
        ks::ComPtr<IKSProviderDescription> description;
        ASSERT_EQ(S_OK, server->get_Item(i, &description));
        ks::Bstr classId;
        ASSERT_EQ(S_OK, description->get_ClassID(&classId));
        listed.push_back(classId.str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool full = false, half = false;
    for (const std::wstring& id : listed) {
        CLSID clsid = CLSID_NULL;
        ASSERT_EQ(S_OK, CLSIDFromString(id.c_str(), &clsid));
        full = full || IsEqualGUID(clsid, CLSID_KSTestFullProvider);
        ks::ComPtr<IKSDataProvider> provider;
        const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IKSDataProvider, provider.out());
        if (FAILED(hr) && !half && tally.firstHalf.empty()) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
            tally.firstHalf = "reading " + std::to_string(tally.readings + 1) + " listed " +
                              ks::reg::utf8FromWide(id) + ", which could not be created: " + code;
        }
        half = half || FAILED(hr);
    }
    ++tally.readings;
    ++(full ? tally.listing : tally.notListing);
    tally.half += half;
}

}  // namespace

// Another process registers and unregisters the test provider component
// as ksregsvr does (its classes in the machine hive and its list entries
// in the user's, one commit each time, the moment between the two renames
// widened). Every reading here is judged by itself: a provider it lists
// can be created. (Mended: a list read before an unregistration and a
// class looked up after it refused a listed provider.)
TEST(ProviderReadingsUnderRegistration, EveryListedProviderCanBeCreated)
{
    ASSERT_TRUE(ks::test::registerComponents({kServerModule, kTestProviderModule}));
    const std::string toggler = std::string(KS_BIN_DIR) + "/ks_providerserver_test_toggler";
    const std::string module = libPath(kTestProviderModule);
    const std::string rounds = std::to_string(kRegistrationRounds);
    char* argv[] = {const_cast<char*>(toggler.c_str()), const_cast<char*>(module.c_str()),
                    const_cast<char*>(rounds.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, toggler.c_str(), nullptr, nullptr, argv, environ));
    ReadingTally tally;
    int status = 0;
    for (bool ended = false; !ended;) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        readProviders(tally);
        if (::testing::Test::HasFatalFailure()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::printf("%d readings while the provider was registered and unregistered %d times: %d listing it, %d not, "
                "%d half\n",
                tally.readings, kRegistrationRounds, tally.listing, tally.notListing, tally.half);
    EXPECT_EQ(0, tally.half) << "of " << tally.readings << " readings; the first: " << tally.firstHalf;
    EXPECT_GT(tally.listing, 0);
    EXPECT_GT(tally.notListing, 0);
}
