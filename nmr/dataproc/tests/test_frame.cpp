// The command frame without a QApplication: versions, message texts,
// reporting, callbacks. Boxes go to standard error here.
#include "frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace yarbex;

namespace {

// Each test starts and ends with FrameDelete, so the singleton frame's name, facility, callbacks
// and host value set by one test never carry into the next; the frame is built again on first use.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { dllCommand(FrameDelete, nullptr); }
    void TearDown() override { dllCommand(FrameDelete, nullptr); }

    // Fills the text with 'x' before the lookup, so a case expecting an empty or short text passes
    // only if FrameErrorText writes the terminator itself; the command must return 0 for every
    // code, known or not.
    static std::string text(uint32_t code)
    {
        ErrorTextRecord rec{};
        rec.code = code;
        std::memset(rec.text, 'x', sizeof rec.text);
        EXPECT_EQ(dllCommand(FrameErrorText, &rec), 0u);
        return rec.text;
    }
};

// Shared with recordingNotify and kept across tests, so a test that installs that callback clears
// g_events first.
std::vector<uint32_t> g_events;
uint32_t g_lastCommand = 0;
// Logs every event in order and, for the before- and after-command events, reads data as the
// CommandRecord being dispatched and keeps its command; it returns 0, as the expected results in
// NotifyEventsAndClearingAtEvent3 assume.
uint32_t recordingNotify(uint32_t event, void* data)
{
    g_events.push_back(event);
    if (event == NotifyBeforeCommand || event == NotifyAfterCommand)
        g_lastCommand = uint32_t(static_cast<CommandRecord*>(data)->command);
    return 0;
}

// At the before-report event data points at the code about to be shown; zeroing it makes
// FrameReport return 0 and print nothing.
uint32_t clearingNotify(uint32_t event, void* data)
{
    if (event == NotifyBeforeReport)
        *static_cast<uint32_t*>(data) = 0;
    return 0;
}

// Answers event * 10 only when called with null data, so a non-zero result in
// Command10CallsNotifyWithTheEvent shows that FrameNotify passes the event with no data: event 4
// yields 40.
uint32_t echoNotify(uint32_t event, void* data)
{
    return data ? 0 : event * 10;
}

// Keeps the code it was asked to map and answers -1, which FrameReport then returns as 0xFFFFFFFF
// without showing a message.
uint32_t g_mappedCode = 0;
int32_t minusOneMap(uint32_t code)
{
    g_mappedCode = code;
    return -1;
}

}  // namespace

// FrameNop takes any argument, here a non-null dummy, and returns 0; neither it nor FrameDelete
// creates the frame.
TEST_F(FrameTest, NopAndDeleteCreateNoFrame)
{
    EXPECT_EQ(dllCommand(FrameNop, reinterpret_cast<void*>(0x1234)), 0u);
    EXPECT_EQ(DllFrame::instance(), nullptr);
    EXPECT_EQ(dllCommand(FrameDelete, nullptr), 0u);
    EXPECT_EQ(DllFrame::instance(), nullptr);
}

// FrameVersion both fills the record and creates the frame under its default name; ModuleVersion
// reports a separate number and text for the module.
TEST_F(FrameTest, Versions)
{
    VersionRecord v{};
    EXPECT_EQ(dllCommand(FrameVersion, &v), 0u);
    EXPECT_EQ(v.version, 0x10002u);
    EXPECT_STREQ(v.text, "VqDLL 1.2");
    ASSERT_NE(DllFrame::instance(), nullptr);
    EXPECT_STREQ(DllFrame::instance()->name, "VqDll");

    VersionRecord m{};
    EXPECT_EQ(dllCommand(ModuleVersion, &m), 0u);
    EXPECT_EQ(m.version, 0x20000u);
    EXPECT_STREQ(m.text, "DataProc 2.2.142");
}

// Lookup ignores bits 30 and 31 (0x40000003 and 0x80000015 find the texts of 3 and 21), gives ""
// for 0, "?" for gaps such as 13 to 15 and for codes past the table, and "" for a code of another
// facility.
TEST_F(FrameTest, MessageLookup)
{
    struct Case {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0, ""},
        {3, "Allocation failure"},
        {12, "Illegal mode"},
        {13, "?"},
        {15, "?"},
        {16, "Can't create DataProc interface"},
        {17, "Missing DPI structure"},
        {27, "Data size mismatch"},
        {28, "Region holds no point of the spectrum"},
        {29, "Spectrum holds a NaN or infinite value"},
        {30, "?"},
        {0x1234, "?"},
        {0x40000003, "Allocation failure"},
        {0x80000000u | 21, "Illegal input data items type"},
        {0x50000 | 17, ""},  // a foreign facility while the frame's is 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.code), c.text) << c.code;
}

// Each command refuses a null record with a code that already has bit 31 set, printed once as the
// frame name, a colon and the text; command 49 is a module command and needs a DPI instead.
TEST_F(FrameTest, NullRecordsAreReportedFailures)
{
    // What the README promises a caller: the code comes back reported.
    struct Case {
        int32_t command;
        uint32_t code;
        const char* shown;
    } cases[] = {
        {FrameVersion, 0x8000000Bu, "VqDll: Missing buffer\n"},
        {ModuleVersion, 0x8000000Bu, "VqDll: Missing buffer\n"},
        {FrameErrorText, 0x8000000Bu, "VqDll: Missing buffer\n"},
        {FrameReport, 0x8000000Au, "VqDll: Missing data\n"},
        {49, 0x80000011u, "VqDll: Missing DPI structure\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(dllCommand(c.command, nullptr), c.code) << c.command;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.shown) << c.command;
    }
}

TEST_F(FrameTest, FacilityOfInitIsMaskedAndMatchesOwnCodes)
{
    // Only the facility bits of the init value are kept, 0xF0050123 becoming 0x00050000; the last
    // field, 77, is what FrameHostValue hands back later.
    FrameInitRecord init{nullptr, 0xF0050123u, nullptr, 77};
    EXPECT_EQ(dllCommand(FrameInit, &init), 0u);
    DllFrame* f = DllFrame::instance();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->facility, 0x00050000u);
    // Init switches the frame's name from the default to the module's.
    EXPECT_STREQ(f->name, "DataProc");
    // With facility 5 set, codes of facility 5 now find the module texts while facility 6 still
    // gets the empty text.
    EXPECT_EQ(text(0x50000 | 17), "Missing DPI structure");
    EXPECT_EQ(text(0x60000 | 17), "");

    uint32_t host = 0;
    EXPECT_EQ(dllCommand(FrameHostValue, &host), 0u);
    EXPECT_EQ(host, 77u);
    DllFrame* address = nullptr;
    // FrameAddress writes the singleton's address into the caller's pointer.
    EXPECT_EQ(dllCommand(FrameAddress, &address), 0u);
    EXPECT_EQ(address, f);
}

TEST_F(FrameTest, ReportWithoutApplicationWritesStderrAndSetsBit31)
{
    uint32_t code = 21;
    testing::internal::CaptureStderr();
    const uint32_t r = dllCommand(FrameReport, &code);
    const std::string err = testing::internal::GetCapturedStderr();
    // A code without bit 31 is shown once on standard error with the frame name and the text of
    // 21, and comes back with bit 31 set.
    EXPECT_EQ(r, 0x80000000u | 21);
    EXPECT_NE(err.find("VqDll"), std::string::npos) << err;
    EXPECT_NE(err.find("Illegal input data items type"), std::string::npos) << err;

    // Already reported: passes unchanged, nothing shown.
    code = r;
    testing::internal::CaptureStderr();
    EXPECT_EQ(dllCommand(FrameReport, &code), r);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    code = 0x40000003;
    testing::internal::CaptureStderr();
    // Bit 30 survives reporting: 0x40000003 gains bit 31 to become 0xC0000003 and is shown with
    // the text of 3.
    EXPECT_EQ(dllCommand(FrameReport, &code), 0xC0000003u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Allocation failure"), std::string::npos);
}

TEST_F(FrameTest, ErrorMapMinusOneSuppressesTheBox)
{
    FrameInitRecord init{minusOneMap, 0x00070000, nullptr, 0};
    ASSERT_EQ(dllCommand(FrameInit, &init), 0u);
    uint32_t code = 21;
    testing::internal::CaptureStderr();
    // The map's -1 replaces the result, and nothing is written.
    EXPECT_EQ(dllCommand(FrameReport, &code), 0xFFFFFFFFu);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The map receives the code already combined with the facility from init, 0x70000 | 21.
    EXPECT_EQ(g_mappedCode, 0x00070000u | 21);
}

TEST_F(FrameTest, NotifyEventsAndClearingAtEvent3)
{
    g_events.clear();
    FrameInitRecord init{nullptr, 0, recordingNotify, 0};
    ASSERT_EQ(dllCommand(FrameInit, &init), 0u);
    // Command 6 itself was dispatched before the callback was set; it
    // notifies only the end.
    EXPECT_EQ(g_events, (std::vector<uint32_t>{2}));
    g_events.clear();

    uint32_t code = 5;
    testing::internal::CaptureStderr();
    // A report goes through the dispatch events, 1 before and 2 after the command, then 3 before
    // the message.
    EXPECT_EQ(dllCommand(FrameReport, &code), 0x80000005u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_events, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(g_lastCommand, uint32_t(FrameReport));

    FrameInitRecord clearing{nullptr, 0, clearingNotify, 0};
    // A second init replaces the callback; clearingNotify zeroes the code at event 3, so the same
    // report returns 0 and shows nothing.
    ASSERT_EQ(dllCommand(FrameInit, &clearing), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dllCommand(FrameReport, &code), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FrameTest, Command10CallsNotifyWithTheEvent)
{
    uint32_t event = 4;
    EXPECT_EQ(dllCommand(FrameNotify, &event), 0u);  // no callback yet
    FrameInitRecord init{nullptr, 0, echoNotify, 0};
    ASSERT_EQ(dllCommand(FrameInit, &init), 0u);
    // The callback's answer (40) is a result like any other and is
    // reported: module message 40 - 16 does not exist.
    testing::internal::CaptureStderr();
    EXPECT_EQ(dllCommand(FrameNotify, &event), 0x80000000u | 40);
    // The "?" is the failed lookup of 40 in the shown message.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("?"), std::string::npos);
}

TEST_F(FrameTest, DeleteDropsCallbacksAndName)
{
    FrameInitRecord init{minusOneMap, 0x10000, nullptr, 9};
    ASSERT_EQ(dllCommand(FrameInit, &init), 0u);
    // Delete drops the frame; the next command builds a fresh one with host value 0, the default
    // name and no error map, so nothing from the earlier init survives.
    EXPECT_EQ(dllCommand(FrameDelete, nullptr), 0u);
    EXPECT_EQ(DllFrame::instance(), nullptr);
    uint32_t host = 1;
    EXPECT_EQ(dllCommand(FrameHostValue, &host), 0u);
    EXPECT_EQ(host, 0u);
    EXPECT_STREQ(DllFrame::instance()->name, "VqDll");
    EXPECT_EQ(DllFrame::instance()->errorMap, nullptr);
}

TEST_F(FrameTest, NullArgumentsAreRefused)
{
    testing::internal::CaptureStderr();
    // Missing buffer is 11, missing data 10 and a module command without an instance 17; all four
    // are reported into one capture.
    EXPECT_EQ(dllCommand(FrameVersion, nullptr), 0x80000000u | 11);
    EXPECT_EQ(dllCommand(FrameErrorText, nullptr), 0x80000000u | 11);
    EXPECT_EQ(dllCommand(FrameReport, nullptr), 0x80000000u | 10);
    // A module command without an instance.
    EXPECT_EQ(dllCommand(49, nullptr), 0x80000000u | 17);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Missing DPI structure"), std::string::npos);
}

TEST_F(FrameTest, ReportResultWithoutFrameKeepsTheFailure)
{
    EXPECT_EQ(DllFrame::instance(), nullptr);
    // Without a frame the code returns unchanged, with no bit 31 added, and 0 stays 0.
    EXPECT_EQ(reportResult(21), 21u);
    EXPECT_EQ(reportResult(0), 0u);
}
