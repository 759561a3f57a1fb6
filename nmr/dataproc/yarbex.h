// Public interface of the NMR data-processing library: the command entry
// points, their records and callbacks. Everything else is internal.
//
// VqDllCommand(command, arg) answers a result code (u32):
//   0            success;
//   bits 0..15   the message number: 0..12 general messages, 16..29 the
//                module's (command 5 writes the text of a code);
//   bits 16..27  the facility of the module that raised it;
//   bit 30       a failure below the commands: 0x40000002 no frame,
//                0x40000003 allocation, 0x40000005 internal, 0x40000010
//                no place for a new instance;
//   bit 31       reported: every failure that comes back through the entry
//                point has been shown once (a critical box titled with the
//                frame's name, or handed to the host's ErrorMapCallback)
//                and carries bit 31, so it is negative as an int32_t:
//                VqDllCommand(FrameVersion, nullptr) answers 0x8000000B
//                ("Missing buffer"), an unknown instance command
//                0x80000006. An ErrorMapCallback that answers a negative
//                value suppresses the box, and that value comes back.
// The codes are named in resultcode.h (RcSizeMismatch = 27, ...).
//
// Commands: the frame's (FrameCommand), the module's (ModuleCommand:
// 16 creates a processing instance into a DPI*, 17 destroys it), and every
// other code is an instance command (InstanceCommand) whose argument is
// the DPI the caller filled (dpi.h); a null DPI answers 17.
#pragma once

#include <cstdint>

extern "C" {

// Frame commands answered by the frame itself.
enum FrameCommand : int32_t {
    FrameVersion = 1,
    FrameAddress = 3,
    FrameHostValue = 4,
    FrameErrorText = 5,
    FrameInit = 6,
    FrameNop = 7,
    FrameDelete = 8,
    FrameReport = 9,
    FrameNotify = 10
};

// Commands of the data-processing module.
enum ModuleCommand : int32_t {
    ModuleVersion = 2,
    ModuleInit = 6,
    ModuleCreateInstance = 16,
    ModuleDestroyInstance = 17
};

// Commands run on a processing instance: VqDllCommand(code, dpi). Results
// go to the instance's work block (slots named in dpi.h), output arrays to
// its realOutput (or in place with mode 0x20).
enum InstanceCommand : uint32_t {
    InstanceNothing = 32,            // answers 0
    InstanceReset = 33,              // drops every result and the point count
    InstanceStatistics = 49,         // ArrayStatistics of each part: work slot 11
    InstanceNoise = 50,              // noise standard deviation: work slots 12, 13
    InstanceLineWidth = 51,          // mean line width in points: work slot 14
    // 64..66, 68..75 and 112..119: the array operation of that code
    // (ArrayOpCode), written back.
    InstanceSmoothing = 131,         // Savitzky-Golay smoothing or derivative
    InstanceResolutionBooster = 132,
    InstancePeakPicking = 161,       // peak list (slot 90), model and residual (93)
    InstanceDrawPeak = 163,          // the line of input slot 51 into work slot 92
    InstanceSimplePeakPick = 10011,
    InstanceDetectionTrace = 10012,
    InstanceModelToOutput = 10013,
    InstanceResidualToOutput = 10014,
    InstanceService = 0xFFFFFFFFu    // -1: sub-code from double parameter 0
};

// Notify events.
enum NotifyEvent : uint32_t {
    NotifyBeforeCommand = 1,
    NotifyAfterCommand = 2,
    NotifyBeforeReport = 3
};

typedef uint32_t (*NotifyCallback)(uint32_t event, void* data);
typedef int32_t (*ErrorMapCallback)(uint32_t code);

// Argument of commands 1 and 2.
struct VersionRecord {
    uint32_t version;  // major in bits 16..31, minor in bits 0..15
    char text[256];
};

// Argument of command 5.
struct ErrorTextRecord {
    uint32_t code;
    char text[256];
};

// Argument of command 6.
struct FrameInitRecord {
    ErrorMapCallback errorMap;
    uint32_t facility;
    NotifyCallback notify;
    uint32_t hostValue;
};

// What the notify callback receives for events 1 and 2.
struct CommandRecord {
    int32_t command;
    void* arg;
};

#if defined(YARBEX_BUILDING)
#define YARBEX_EXPORT __attribute__((visibility("default")))
#else
#define YARBEX_EXPORT
#endif

YARBEX_EXPORT uint32_t VqDllCommand(int32_t command, void* arg);
YARBEX_EXPORT uint32_t LumvoDLLCommand(int32_t command, void* arg);

}  // extern "C"
