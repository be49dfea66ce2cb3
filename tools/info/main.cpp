// tarnwick-info on POSIX systems: arguments are taken as UTF-8 (toWide falls
// back to Latin-1 for other bytes), output is UTF-8.
#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "tools/info/info_run.h"

namespace {

viewer::WriteUtf8 writerFor(std::FILE* stream) {
    return [stream](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);  // a script reading the pipe sees each record at once
    };
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(viewer::toWide(std::string_view(argv[i])));
    return viewer::runInfo(args, writerFor(stdout), writerFor(stderr));
}
