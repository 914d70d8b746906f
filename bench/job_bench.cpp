// The command-line host's whole job against the noise pass alone: `wispmarble render` of a blank
// 4096 x 4096 RGB 8-bit canvas as a process of its own (start, document, render, output file,
// exit), beside BM_JobNoisePass, the renderer's noise of the same region into its own buffer
// with no pixel written, and BM_RenderJob, renderRegion of the region from buffers already there.
// Run them in one sitting, interleaved, and compare their medians: wisp_bench
// --benchmark_filter=Job --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "render/RegionRender.h"
#include "render/Workers.h"

extern char** environ;

namespace {

// A folder beside the build for the outputs, removed at exit.
struct OutputFolder {
    std::string path;
    OutputFolder() {
        std::string pattern = std::string(WISP_BINARY_DIR) + "/job-bench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (mkdtemp(name.data())) path = name.data();
    }
    ~OutputFolder() {
        if (!path.empty()) rmdir(path.c_str());
    }
};

OutputFolder& outputFolder() {
    static OutputFolder folder;
    return folder;
}

// Runs the program with `args` to its end, its output streams on /dev/null; its exit status, or
// -1 when it could not be run.
int runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Arguments: octaves (0 leaves out only the noise), threads (0: every processor), output
// (0 .raw, 1 .png). Each run writes a new file: the one before is removed untimed, as the
// replacing of an existing file costs what its file system makes it cost.
void BM_Job(benchmark::State& state) {
    const std::string& folder = outputFolder().path;
    if (folder.empty()) {
        state.SkipWithError("no folder for the outputs");
        return;
    }
    const int octaves = (int)state.range(0), threads = (int)state.range(1);
    const std::string output = folder + (state.range(2) ? "/job.png" : "/job.raw");
    std::vector<std::string> args = {WISP_CLI_PATH, "render", "--width", "4096", "--height", "4096"};
    if (octaves != 5) args.insert(args.end(), {"--octaves", std::to_string(octaves)});
    if (threads > 0) args.insert(args.end(), {"--threads", std::to_string(threads)});
    args.insert(args.end(), {"-o", output});
    unsetenv("WISP_THREADS");
    for (auto _ : state) {
        state.PauseTiming();
        unlink(output.c_str());
        state.ResumeTiming();
        if (runProgram(args) != 0) {
            state.SkipWithError("wispmarble render failed");
            break;
        }
    }
    unlink(output.c_str());
    state.SetItemsProcessed(state.iterations() * 4096 * 4096);
    state.SetLabel(std::string(state.range(2) ? "png" : "raw") + (octaves == 5 ? "" : ", 0 octaves") +
                   (threads == 1 ? ", 1 thread" : ", every processor"));
}
BENCHMARK(BM_Job)
    ->Args({5, 0, 0})
    ->Args({5, 1, 0})
    ->Args({0, 0, 0})
    ->Args({5, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The noise pass of BM_Job's render at the defaults (5 octaves, scale 2.5, lacunarity 2.5, gain
// 0.5), polled as in a run, and nothing else: the write pass that follows writes no plane.
// Argument: threads (0: every processor).
void BM_JobNoisePass(benchmark::State& state) {
    unsetenv("WISP_THREADS");
    const int threads = state.range(0) > 0 ? (int)state.range(0) : renderThreadCount();
    uint8_t pixel = 0;
    RenderImage image = {&pixel, &pixel, 0, 0, 0, 1, 3, 0, 0, 4096, 4096};
    RenderNoise noise = {};
    noise.row.divisor = 101;
    noise.row.q = 1.0 / (double)2.5f;
    noise.row.octaves = 5;
    noise.row.lacunarity = (double)2.5f;
    noise.row.gain = (double)0.5f;
    noise.row.kernel = activeTurbulenceKernel();
    RenderColours colours = {};
    RenderCalls calls = {[](void*, int32_t, int32_t) {}, [](void*) { return false; }, nullptr};
    for (auto _ : state)
        if (renderPixels(&image, &noise, &colours, &calls, threads) != kRendered) {
            state.SkipWithError("the render did not finish");
            break;
        }
    state.SetItemsProcessed(state.iterations() * 4096 * 4096);
    state.SetLabel(threads == 1 ? "1 thread" : std::to_string(threads) + " threads");
}
BENCHMARK(BM_JobNoisePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
