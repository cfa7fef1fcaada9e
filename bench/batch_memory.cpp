// The window's batch alone, for its peak memory under /usr/bin/time -v:
//   sc_bench_batch_memory OUTPUT_FOLDER PNG...
// converts the PNG files with the window's defaults (mode 32, alpha mask)
// into OUTPUT_FOLDER on as many threads as the window takes (one a core),
// and prints how many were converted.
#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "batch_run.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fputs("usage: sc_bench_batch_memory OUTPUT_FOLDER PNG...\n", stderr);
    return 2;
  }
  std::vector<sprconv::TBatchFile> files;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path path = std::filesystem::absolute(argv[i]);
    files.push_back({QString::fromStdString(path.filename().string()), path});
  }
  sprconv::TJobOptions options;
  options.OutputDir = argv[1];
  sprconv::TBatchRun run(std::move(files), options);
  QObject::connect(&run, &sprconv::TBatchRun::Finished, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  run.Start();
  app.exec();
  std::size_t converted = 0;
  for (const sprconv::TBatchOutcome& outcome : run.Outcomes()) {
    if (outcome.Converted) ++converted;
    for (const std::string& message : outcome.Messages)
      std::fprintf(stderr, "%s\n", message.c_str());
  }
  std::printf("converted %zu of %zu files on %d threads\n", converted, run.Count(),
              QThread::idealThreadCount());
  return converted == run.Count() ? 0 : 1;
}
