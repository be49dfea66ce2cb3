// tarnwick-info on Windows: UTF-16 arguments, UTF-16 to a console and UTF-8
// bytes to a redirected stream.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tools/info/archive_command.h"
#include "tools/info/diff_command.h"
#include "archive/wtf8.h"
#include "core/com_apartment.h"
#include "core/text.h"
#include "core/units.h"
#include "tools/info/info_run.h"

namespace {

// WriteConsoleW rejects very large buffers on older consoles.
constexpr DWORD kConsoleChunkUnits = 8192;

void writeConsole(HANDLE handle, std::u16string_view text) {
    while (!text.empty()) {
        std::size_t n = std::min<std::size_t>(text.size(), kConsoleChunkUnits);
        // Keep a surrogate pair inside one call.
        if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
        DWORD written = 0;
        if (!WriteConsoleW(handle, text.data(), static_cast<DWORD>(n), &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

void writeBytes(HANDLE handle, std::string_view bytes) {
    // Straight to the handle: no CRT text mode to turn "\n" into "\r\n".
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD n = static_cast<DWORD>(std::min(bytes.size(), viewer::kMiB));
        if (!WriteFile(handle, bytes.data(), n, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

viewer::WriteUtf8 writerFor(HANDLE handle) {
    const bool console = isConsole(handle);
    return [handle, console](std::string_view text) {
        if (!handle || handle == INVALID_HANDLE_VALUE) return;
        if (console) writeConsole(handle, viewer::toWide(text));
        else writeBytes(handle, text);
    };
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The JPEG reader goes through WIC, which needs COM on the reading thread.
    viewer::ComApartment com(viewer::ApartmentKind::Multithreaded);
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view arg(argv[i]);
        args.emplace_back(arg.begin(), arg.end());
    }
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (viewer::isDiffCommand(args)) {
        return viewer::runDiffCommand(args, viewer::DiffHost{writerFor(out), writerFor(err)});
    }
    // The archive's commands keep paths as WTF-8, so no name is lost.
    std::vector<std::string> wtf8Args;
    for (const std::u16string& arg : args) wtf8Args.push_back(viewer::toWtf8(arg));
    if (viewer::isArchiveCommand(wtf8Args)) {
        viewer::ArchiveHost host;
        host.out = writerFor(out);
        host.err = writerFor(err);
        host.errIsTerminal = isConsole(err);
        host.processors = std::max<DWORD>(1, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
        host.onReaderThread = [](const std::function<void()>& body) {
            viewer::ComApartment threadCom(viewer::ApartmentKind::Multithreaded);
            body();
        };
        return viewer::runArchiveCommand(wtf8Args, host);
    }
    viewer::InfoHost host;
    host.out = writerFor(out);
    host.err = writerFor(err);
    host.outIsTerminal = isConsole(out);
    host.errIsTerminal = isConsole(err);
    host.processors = std::max<DWORD>(1, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    // Every reading thread gets its own apartment, as the main thread has.
    host.onReaderThread = [](const std::function<void()>& body) {
        viewer::ComApartment threadCom(viewer::ApartmentKind::Multithreaded);
        body();
    };
    return viewer::runInfo(args, host);
}
