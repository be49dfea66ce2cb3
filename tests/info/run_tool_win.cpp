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

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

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
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &si, &pi)) {
            throw std::runtime_error("cannot start tarnwick-info.exe");
        }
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
