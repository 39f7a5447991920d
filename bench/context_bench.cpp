// context_bench: what building the application context costs the start-up, the way `run` builds
// it (the embedded start page as the only asset, the built-in literals), and what the finished
// record keeps on the heap for the life of the process.
//
//   context_bench [Google Benchmark flags]   time and allocations per build
//   context_bench --once                     one build, kept; prints the heap it retains
//
// The second form is the one to run under `valgrind --tool=callgrind
// --toggle-collect='vostrel::context::build_application_context*'` for an instruction count
// that does not depend on the machine's load.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "alloc_counter.h"
#include "context/acl_builtin.h"
#include "context/application_context.h"
#include "context/embedded_data.h"

namespace {

using namespace vostrel;

context::AssetTable embedded_asset_table() {
  static const std::array<context::AssetEntry, 1> kEntries{
      context::AssetEntry{"/index.html", context::embedded_start_page()}};
  return context::AssetTable(kEntries, {}, {});
}

[[gnu::noinline]] context::ApplicationContext build() {
  auto built = context::build_application_context(embedded_asset_table());
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().c_str());
    std::abort();
  }
  return std::move(built).value();
}

void BM_BuildApplicationContext(benchmark::State& state) {
  const auto before = bench::allocation_count();
  for (auto _ : state) {
    context::ApplicationContext built = build();
    benchmark::DoNotOptimize(&built);
  }
  state.counters["allocs/build"] =
      static_cast<double>(bench::allocation_count() - before) /
      static_cast<double>(state.iterations());
}
BENCHMARK(BM_BuildApplicationContext)->Unit(benchmark::kMicrosecond);

// Bytes in use by malloc while `make`'s result is kept, and the allocations made to build it.
template <typename Make>
void report_retained(const char* what, Make make) {
  const struct mallinfo2 before = mallinfo2();
  const std::uint64_t allocations_before = bench::allocation_count();
  auto kept = make();
  const struct mallinfo2 after = mallinfo2();
  benchmark::DoNotOptimize(&kept);
  std::printf("%-28s %9zu bytes (%7.1f KiB) retained, %6llu allocations made\n", what,
              after.uordblks - before.uordblks,
              static_cast<double>(after.uordblks - before.uordblks) / 1024.0,
              static_cast<unsigned long long>(bench::allocation_count() - allocations_before));
}

// The heap held by a built and kept context, and by its two largest parts on their own.
int build_once() {
  // A first build warms what the process sets up once (locale, ICU data, static tables), so
  // that only the record's own heap is counted.
  { const context::ApplicationContext warm = build(); }
  report_retained("application context", [] { return std::optional(build()); });
  report_retained("  command access table", [] { return context::built_in_command_access_table(); });
  report_retained("  permission manifests", [] { return context::built_in_permission_manifests(); });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--once") == 0) return build_once();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
