// Conversion speed against decoding speed, in one process, side by side:
//   sc_bench_convert DATA_FOLDER [--benchmark_... flags]
// For every image that make_inputs wrote into DATA_FOLDER: decoding alone
// (decode_floor), decoding row by row as the conversion does (TPngRowReader),
// loading into a TPngImage (the window's path) and the full
// conversion into a sprite file beside the image (ConvertFile) in modes 16, 32
// and 64, with an alpha mask packed and with a bitmask unpacked. After the
// usual table comes a summary: megapixels per second of each and the ratio of
// each conversion's time to the decoding time of the same image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "conversion/convert_file.h"
#include "decode_floor.h"
#include "png/png_image.h"

namespace {

struct TVariant {
  const char* Name;
  sprconv::TColourMode Mode;
  sprconv::TMaskMode Mask;
  bool Rle;
};

constexpr TVariant kVariants[] = {
    {"m16-alpha-rle", sprconv::cm16, sprconv::mmAlpha, true},
    {"m32-alpha-rle", sprconv::cm32, sprconv::mmAlpha, true},
    {"m64-alpha-rle", sprconv::cm64, sprconv::mmAlpha, true},
    {"m16-bitmask", sprconv::cm16, sprconv::mmBitmask, false},
    {"m32-bitmask", sprconv::cm32, sprconv::mmBitmask, false},
    {"m64-bitmask", sprconv::cm64, sprconv::mmBitmask, false},
};

constexpr const char* kImages[] = {"photo",    "photo-half",    "photo-quarter",
                                   "pixelart", "pixelart-half", "pixelart-quarter",
                                   "rgb16",    "interlaced"};

// Keeps the fastest wall time and the least CPU time per iteration of every
// benchmark, over repetitions. On a machine shared with other work the CPU
// time is the steadier figure: waiting for a core is not counted.
class TSummaryReporter : public benchmark::ConsoleReporter {
 public:
  struct TBest {
    double Wall = 0;
    double Cpu = 0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      const auto n = static_cast<double>(run.iterations);
      const TBest t{run.real_accumulated_time / n, run.cpu_accumulated_time / n};
      auto [it, inserted] = best_.emplace(run.run_name.function_name, t);
      if (!inserted) {
        it->second.Wall = std::min(it->second.Wall, t.Wall);
        it->second.Cpu = std::min(it->second.Cpu, t.Cpu);
      }
    }
  }
  TBest Best(const std::string& name) const {
    const auto it = best_.find(name);
    return it == best_.end() ? TBest{} : it->second;
  }

 private:
  std::map<std::string, TBest> best_;
};

std::uint64_t PixelsOf(const std::filesystem::path& path) {
  const sprconv::TPngRowReader header(path);
  return std::uint64_t(header.Width()) * std::uint64_t(header.Height());
}

void SetRate(benchmark::State& state, std::uint64_t pixels) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s DATA_FOLDER [--benchmark_... flags]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  argv[1] = argv[0];
  --argc;
  ++argv;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  struct TEntry {
    std::string Image;
    std::uint64_t Pixels;
  };
  std::vector<TEntry> entries;
  for (const char* image : kImages) {
    const std::filesystem::path path = folder / (std::string(image) + ".png");
    if (!std::filesystem::exists(path)) continue;
    const std::uint64_t pixels = PixelsOf(path);
    entries.push_back({image, pixels});
    benchmark::RegisterBenchmark(("decode/" + std::string(image)).c_str(),
                                 [path, pixels](benchmark::State& state) {
                                   for (auto _ : state)
                                     benchmark::DoNotOptimize(scbench::DecodeFile(path));
                                   SetRate(state, pixels);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("rows/" + std::string(image)).c_str(),
                                 [path, pixels](benchmark::State& state) {
                                   for (auto _ : state) {
                                     sprconv::TPngRowReader reader(path);
                                     reader.Start();
                                     for (std::int32_t y = 0; y < reader.Height(); ++y)
                                       benchmark::DoNotOptimize(reader.NextRow());
                                     reader.Finish();
                                   }
                                   SetRate(state, pixels);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("load/" + std::string(image)).c_str(),
                                 [path, pixels](benchmark::State& state) {
                                   sprconv::TPngImage png;
                                   for (auto _ : state) png.LoadFromFile(path);
                                   SetRate(state, pixels);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    for (const TVariant& v : kVariants) {
      benchmark::RegisterBenchmark(
          ("convert/" + std::string(image) + "/" + v.Name).c_str(),
          [path, pixels, v](benchmark::State& state) {
            sprconv::TConvertOptions options;
            options.ColourMode = v.Mode;
            options.MaskMode = v.Mask;
            options.RLE = v.Rle;
            // One conversion before the timed ones. Memory that a process maps
            // in for the first time after the system has had it free for a
            // while costs far more to touch (on virtual machines that hand
            // free memory back to the host, up to 2 ms per MiB); without the
            // warm-up that would fall on the two or three runs of a large
            // image much more than on the many runs of a small one.
            sprconv::ConvertFile(path, options);
            for (auto _ : state) benchmark::DoNotOptimize(sprconv::ConvertFile(path, options));
            SetRate(state, pixels);
          })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }

  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf(
      "\nSummary: fastest repetition; ratio = time / decoding time of the same image,\n"
      "by wall-clock time and by CPU time of the converting thread\n");
  std::printf("%-36s %9s %9s %9s %7s %7s\n", "benchmark", "wall ms", "cpu ms", "MP/s", "wall x",
              "cpu x");
  for (const TEntry& e : entries) {
    const TSummaryReporter::TBest decode = reporter.Best("decode/" + e.Image);
    auto line = [&](const std::string& name) {
      const TSummaryReporter::TBest t = reporter.Best(name);
      if (t.Wall <= 0) return;
      std::printf("%-36s %9.1f %9.1f %9.1f %7.2f %7.2f\n", name.c_str(), t.Wall * 1e3, t.Cpu * 1e3,
                  static_cast<double>(e.Pixels) / t.Wall / 1e6,
                  decode.Wall > 0 ? t.Wall / decode.Wall : 0.0,
                  decode.Cpu > 0 ? t.Cpu / decode.Cpu : 0.0);
    };
    line("decode/" + e.Image);
    line("rows/" + e.Image);
    line("load/" + e.Image);
    for (const TVariant& v : kVariants) line("convert/" + e.Image + "/" + v.Name);
  }

  // Growth with the size: time per pixel of each conversion at the three
  // sizes, and how far the largest lies above the smallest.
  std::printf("\nTime per pixel by image size (ns, CPU time; spread = largest / smallest - 1)\n");
  std::printf("%-32s %9s %9s %9s %8s\n", "conversion", "quarter", "half", "full", "spread");
  for (const char* family : {"photo", "pixelart"}) {
    for (const TVariant& v : kVariants) {
      double perPixel[3] = {0, 0, 0};
      bool complete = true;
      const std::string sizes[3] = {"-quarter", "-half", ""};
      for (int i = 0; i < 3; ++i) {
        const std::string image = family + sizes[i];
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const TEntry& e) { return e.Image == image; });
        const double t = reporter.Best("convert/" + image + "/" + v.Name).Cpu;
        if (it == entries.end() || t <= 0)
          complete = false;
        else
          perPixel[i] = t / static_cast<double>(it->Pixels) * 1e9;
      }
      if (!complete) continue;
      const double low = std::min({perPixel[0], perPixel[1], perPixel[2]});
      const double high = std::max({perPixel[0], perPixel[1], perPixel[2]});
      std::printf("%-32s %9.2f %9.2f %9.2f %7.1f%%\n", (std::string(family) + "/" + v.Name).c_str(),
                  perPixel[0], perPixel[1], perPixel[2], (high / low - 1) * 100);
    }
  }
  return 0;
}
