// What the tindrel program's commands share: failures, argument parsing,
// text conversion and dataset access (main.cpp), and the analysis
// commands (analysis.cpp).
#pragma once

#include <memory>
#include <string>

#include "tindrel.h"

namespace tindreltool {

// A call of the library that failed: exit 1 with the call and the reason.
struct CallFailed {
    std::string call;
    std::string reason;
};

// Exit 2: with the usage when the command line has the wrong shape
// (message empty); else with the message, which names the argument.
struct BadArguments {
    std::string message;
};

std::wstring wide(const char* text);
// A path, argument, name or stored value as it may stand in a line the
// program prints (ks::printableText).
std::string printable(const char* text);
std::string printable(const std::wstring& text);
// A positive count from 1, answered from 0; `what` names the argument
// ("INJECTION") in the message of a bad value.
int parseIndex(const char* text, const char* what);
// A finite "C"-locale number.
double parseNumber(const char* text, const char* what);

// The dataset, opened with the first provider that accepts the path (a
// file or a folder that is there, else CallFailed).
std::unique_ptr<TKSDataset> openDataset(const char* path);
// The name a person knows a provider by (its filter's or menu's text).
std::string providerName(const std::wstring& provider);
std::unique_ptr<TKSMSCollection> openCollection(const TKSDataset& dataset, int injection, int function);

// tindrel compose MZ [OPTION...] and tindrel match PATH MOLFILE...
// [OPTION...]; the arguments after the command.
int compose(int argc, char** argv);
int match(int argc, char** argv);

}  // namespace tindreltool
