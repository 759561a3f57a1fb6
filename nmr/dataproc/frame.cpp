/*
 * Keeps one process-wide DllFrame, made on the first command other than FrameNop or FrameDelete.
 * Every command passes through notify, dispatch, notify again and then report. The frame answers
 * the version, address, host value, error text, init, report and notify commands itself, and hands
 * every other command, plus init, to the module handler. Reporting turns a failing code into one
 * critical message box and marks the code reported, so a code passed up through several layers is
 * shown only once.
 */
#include "frame.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

namespace yarbex {

const char* const GeneralMessages[] = {
    "No error",
    "Can't load DLL",
    "Can't initialize DLL",
    "Allocation failure",
    "Disallocation failure",
    "Internal error",
    "Unknown command",
    "Not implemented",
    "Missing DLL object",
    "DLL object is not initialized",
    "Missing data",
    "Missing buffer",
    "Illegal mode",
    "",
};

const char* const ModuleMessages[] = {
    "Can't create DataProc interface",
    "Missing DPI structure",
    "Missing input data",
    "Too many input data dimensions",
    "Illegal input data kind",
    "Illegal input data items type",
    "Incompatible output data format",
    "Peaks list not available",
    "Unknown lineshape",
    "Illegal derivative value",
    "Splittings list not available",
    "Data size mismatch",
    "Region holds no point of the spectrum",
    "Spectrum holds a NaN or infinite value",
    "",
};

namespace {

// The frame of the process; null until obtain succeeds and again after destroy.
DllFrame* g_frame = nullptr;

// Walks the table up to position, so any position at or beyond the first null or empty entry gives
// "?".
const char* tableEntry(const char* const* table, uint32_t position)
{
    if (!table)
        return "?";
    for (uint32_t i = 0;; ++i) {
        if (!table[i] || !*table[i])
            return "?";
        if (i == position)
            return table[i];
    }
}

}  // namespace

DllFrame* DllFrame::instance() { return g_frame; }

DllFrame* DllFrame::obtain()
{
    if (!g_frame) {
        g_frame = new (std::nothrow) DllFrame;
        if (g_frame)
            g_frame->moduleHandler = dataProcModuleCommand;
    }
    return g_frame;
}

void DllFrame::destroy()
{
    delete g_frame;
    g_frame = nullptr;
}

void DllFrame::errorText(uint32_t code, char* text) const
{
    if (!text)
        return;
    const char* message = "";
    if (code != 0) {
        // A code from another facility gives an empty text; a code with no facility bits is read
        // as this frame's.
        const uint32_t codeFacility = code & RcFacilityMask;
        if (codeFacility == 0 || codeFacility == facility) {
            const uint32_t n = code & 0xFFFF;
            // Numbers 13 to 15 read as "?". From 16 on, the module table is used, so number 17
            // reads its second entry.
            if (n < 16)
                message = n < 13 ? tableEntry(generalMessages, n) : "?";
            else
                message = tableEntry(moduleMessages, n - 16);
        }
    }
    // Always writes up to 256 bytes, so the caller's buffer must hold that many.
    std::snprintf(text, 256, "%s", message);
}

ResultCode DllFrame::report(ResultCode r)
{
    return report(r, nullptr);
}

ResultCode DllFrame::report(ResultCode r, const char* cause)
{
    const uint32_t number = r & 0xFFFF;
    // A code that is already done or reported returns unchanged, so each failure shows at most one
    // box.
    if (isDoneOrReported(r))
        return r;
    if (notify) {
        // notify may mark the code itself, as a host that shows its own messages does, and then no
        // box appears.
        notify(NotifyBeforeReport, &r);
        if (isDoneOrReported(r))
            return r;
    }
    if (errorMap) {
        // The map sees the code with this frame's facility bits. A negative mapped code is
        // returned without any box.
        r = static_cast<ResultCode>(errorMap(facility | r));
        if (static_cast<int32_t>(r) < 0)
            return r;
    }
    char text[256];
    std::memset(text, 0, sizeof text);
    // The caller's text replaces the table's text only when the map kept the message number.
    if (cause && (r & 0xFFFF) == number)
        std::snprintf(text, sizeof text, "%s", cause);
    else
        errorText(r & 0xFFFF, text);
    showMessage(MessageCritical, text, name);
    // This reported bit is what the check above finds when the same code is reported again further
    // up.
    return r | RcReported;
}

ResultCode DllFrame::dispatch(int32_t cmd, void* arg)
{
    switch (cmd) {
    case FrameVersion: {
        auto* v = static_cast<VersionRecord*>(arg);
        if (!v)
            return RcMissingBuffer;
        v->version = 0x10002;
        std::snprintf(v->text, sizeof v->text, "%s %" PRIu32 ".%" PRIu32, "VqDLL", uint32_t(1), uint32_t(2));
        return RcOk;
    }
    case FrameAddress:
        if (!arg)
            return RcMissingBuffer;
        *static_cast<DllFrame**>(arg) = this;
        return RcOk;
    case FrameHostValue:
        if (!arg)
            return RcMissingBuffer;
        *static_cast<uint32_t*>(arg) = hostValue;
        return RcOk;
    case FrameErrorText: {
        auto* rec = static_cast<ErrorTextRecord*>(arg);
        if (!rec)
            return RcMissingBuffer;
        errorText(rec->code, rec->text);
        return RcOk;
    }
    case FrameInit: {
        auto* rec = static_cast<FrameInitRecord*>(arg);
        if (!rec)
            return RcMissingData;
        errorMap = rec->errorMap;
        // Only the facility bits of the host's value are kept.
        facility = rec->facility & RcFacilityMask;
        notify = rec->notify;
        hostValue = rec->hostValue;
        // Init also reaches the module, after the frame has stored its callbacks.
        return moduleHandler ? moduleHandler(*this, cmd, arg) : RcOk;
    }
    case FrameReport:
        if (!arg)
            return RcMissingData;
        // Returns the code the host passes in, which command then reports like any other failure.
        return *static_cast<const uint32_t*>(arg);
    case FrameNotify:
        if (!arg)
            return RcMissingData;
        return notify ? notify(*static_cast<const uint32_t*>(arg), nullptr) : RcOk;
    default:
        return moduleHandler ? moduleHandler(*this, cmd, arg) : RcUnknownCommand;
    }
}

ResultCode DllFrame::command(int32_t cmd, void* arg)
{
    CommandRecord record{cmd, arg};
    // notify sees each command before and after dispatch, with the same record both times.
    if (notify)
        notify(NotifyBeforeCommand, &record);
    ResultCode r = dispatch(cmd, arg);
    if (notify)
        notify(NotifyAfterCommand, &record);
    return report(r);
}

ResultCode dllCommand(int32_t cmd, void* arg)
{
    // Neither FrameNop nor FrameDelete creates a frame, and FrameDelete with no frame does
    // nothing.
    if (cmd == FrameNop)
        return RcOk;
    if (cmd == FrameDelete) {
        DllFrame::destroy();
        return RcOk;
    }
    // Any other command creates the frame on first use and installs the module handler.
    DllFrame* frame = DllFrame::obtain();
    if (!frame)
        return RcFrameCreation;
    return frame->command(cmd, arg);
}

ResultCode reportResult(ResultCode r)
{
    return reportResult(r, nullptr);
}

ResultCode reportResult(ResultCode r, const char* text)
{
    DllFrame* frame = DllFrame::instance();
    return frame ? frame->report(r, text) : r;
}

}  // namespace yarbex
