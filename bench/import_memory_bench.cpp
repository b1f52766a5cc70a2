// Peak memory of import days --dry-run over the tables that would cost a careless reader most, each
// as large as import takes (8 MiB): the largest resident size of the real program, each run a child
// of its own so that every figure starts from nothing. The tables are made and written by a child
// that then ends: a child's figure counts the memory of the process it was forked from.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "import_shapes.h"
#include "program.h"

using namespace nu::e2e;

namespace {

void Write(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string Read(const std::filesystem::path& p) {
    std::ostringstream s;
    s << std::ifstream(p, std::ios::binary).rdbuf();
    return s.str();
}

}  // namespace

int ImportMemoryFigures() {
    PtyTerminal root;
    const std::filesystem::path top = root.Dir();
    std::fflush(stdout);  // a child would print what is still buffered again
    if (const pid_t writer = ::fork(); writer == 0) {
        int n = 0;
        for (const nu::build::ImportShape& shape : nu::build::ImportShapes()) {
            const std::filesystem::path dir = top / std::to_string(n++);
            for (const auto& [path, bytes] : nu::build::ImportDataSetFiles()) Write(dir / path, bytes);
            Write(dir / "t", shape.table);
            Write(dir / "name", shape.name);
            Write(dir / "code", std::to_string(shape.code));
        }
        _exit(0);
    } else {
        ::waitpid(writer, nullptr, 0);
    }
    std::printf("\npeak memory of import days --dry-run over tables of %zu KiB:\n",
                nu::build::ImportCap / 1024);
    std::fflush(stdout);
    bool allAnswered = true;
    for (int n = 0; std::filesystem::exists(top / std::to_string(n)); ++n) {
        const std::filesystem::path dir = top / std::to_string(n);
        const int code = std::atoi(Read(dir / "code").c_str());
        const pid_t pid = ::fork();
        if (pid == 0) {
            PlainRun run =
                RunWithoutTerminal(NU_BINARY, {"import", "days", "ANNS", "t", "--dry-run"}, dir, 60000ms);
            rusage ru{};
            ::getrusage(RUSAGE_CHILDREN, &ru);
            std::printf("  %-40s %7ld KiB   (%s %d)\n", Read(dir / "name").c_str(), ru.ru_maxrss,
                        run.status.exited ? "exit" : "signal", run.status.exited ? run.status.code : 0);
            std::fflush(stdout);
            _exit(run.status.exited && run.status.code == code ? 0 : 1);
        }
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        allAnswered = allAnswered && WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    }
    return allAnswered ? 0 : 1;
}
