// The tarnwick-info command without its process entry: arguments in, text out
// through the given writers, the exit status back.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "tools/info/info_options.h"
#include "tools/info/ordered_run.h"
#include "core/path_name.h"

namespace viewer {

inline constexpr int kInfoExitOk = 0;
inline constexpr int kInfoExitReadFailed = 1;  // at least one file or folder failed; the others were still printed
inline constexpr int kInfoExitUsage = 2;       // nothing was read

using OnReaderThread = OnWorkerThread;

struct InfoHost {
    WriteUtf8 out;
    WriteUtf8 err;
    bool outIsTerminal = false;
    bool errIsTerminal = false;  // the progress line goes only to a terminal
    unsigned processors = 1;     // the default of -j
    OnReaderThread onReaderThread;  // empty: nothing to set up
    StartThread startThread;        // empty: std::thread (tests refuse some)
};

// args excludes the program name (see parseInfoOptions). The calling thread
// must be able to read as a reading thread (on Windows: COM initialised),
// since -j 1 reads there.
int runInfo(std::span<const PathName> args, const InfoHost& host);

}  // namespace viewer
