#include "tests/info/run_tool.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace viewer::test {
namespace {

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

std::wstring wideOf(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

// The quoting that CommandLineToArgvW and the CRT undo: backslashes are
// literal except before a quote, where they are doubled along with the quote's escape.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
    line.push_back(L'"');
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line.push_back(c);
    }
    line.append(backslashes * 2, L'\\');
    line.push_back(L'"');
}

// The tool is built into the top of the build folder; this test sits a fixed
// relative path below it, whatever drive letter Wine or Windows gives the folder.
std::wstring toolPath() {
    std::wstring self(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(n);
    const std::size_t slash = self.find_last_of(L"\\/");
    std::wstring path = self.substr(0, slash + 1);
    for (char c : std::string_view(TARNWICK_INFO_RELATIVE)) path.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
    return path;
}

UniqueHandle inheritableFile(const std::filesystem::path& file) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE h = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create output file");
    return UniqueHandle(h);
}

// "error 5 (Access is denied.)": the system's code and its text, for the message of a start that failed.
std::string errorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string shown = "error " + std::to_string(code);
    if (n > 0 && text) {
        std::string ascii;
        for (DWORD i = 0; i < n; ++i) ascii.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
        while (!ascii.empty() && (ascii.back() == '\n' || ascii.back() == '\r' || ascii.back() == ' ')) ascii.pop_back();
        shown += " (" + ascii + ")";
    }
    LocalFree(text);
    return shown;
}

// While Wine boots or updates a prefix it holds this event unsignalled, and a
// process started meanwhile may fail to initialise; on Windows there is none.
void waitForPrefixBoot() {
    constexpr DWORD kBootWaitMs = 120'000;
    const UniqueHandle boot(OpenEventW(SYNCHRONIZE, FALSE, L"__wineboot_event"));
    if (boot) WaitForSingleObject(boot.get(), kBootWaitMs);
}

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// CreateProcessW, asked again a few times after a failure that need not
// repeat (under Wine a start can fail while the machine is loaded or the
// prefix's services are still starting); the last code in the message.
void startTool(const std::wstring& exe, std::wstring& commandLine, STARTUPINFOW& si, PROCESS_INFORMATION& pi) {
    constexpr int kAttempts = 4;
    std::string codes;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) Sleep(250u << attempt);
        waitForPrefixBoot();
        if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) return;
        const DWORD code = GetLastError();
        if (!codes.empty()) codes += ", then ";
        codes += errorText(code);
        // A tool that is not there will not be there on the next try either.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) break;
    }
    std::string shownExe;
    for (wchar_t c : exe) shownExe.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    throw std::runtime_error("cannot start tarnwick-info.exe (" + shownExe + "): CreateProcessW failed: " + codes);
}

ToolRun runTarnwickInfo(const std::vector<std::u16string>& args, const std::filesystem::path& scratch) {
    const std::wstring exe = toolPath();
    std::wstring commandLine;
    appendQuoted(commandLine, exe);
    for (const std::u16string& arg : args) {
        commandLine.push_back(L' ');
        appendQuoted(commandLine, wideOf(arg));
    }

    // Fresh names per run: an exited child's inherited handles may still be
    // closing (Wine) when the next run starts.
    static int runCount = 0;
    const std::string stem = "tool-" + std::to_string(++runCount);
    const auto outPath = scratch / (stem + ".out");
    const auto errPath = scratch / (stem + ".err");
    ToolRun run;
    {
        UniqueHandle out = inheritableFile(outPath);
        UniqueHandle err = inheritableFile(errPath);
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = nullptr;
        si.hStdOutput = out.get();
        si.hStdError = err.get();
        PROCESS_INFORMATION pi{};
        startTool(exe, commandLine, si, pi);
        UniqueHandle process(pi.hProcess);
        UniqueHandle thread(pi.hThread);
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        run.exitCode = static_cast<int>(code);
    }
    run.out = readWhole(outPath);
    run.err = readWhole(errPath);
    return run;
}

}  // namespace viewer::test
