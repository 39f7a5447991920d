// pattern_bench: what the command gate spends per call on patterns. Each origin test runs
// against a parsed URL, as the gate has it; the "allocs" counter must stay 0 per iteration.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "web/glob.h"
#include "web/origin_pattern.h"
#include "web/url.h"

namespace {

using vostrel::web::OriginPattern;
using vostrel::web::Url;

// The BM_OriginMatch cases pick entries by index: 0 is the exact service origin, 2 the subdomain
// wildcard and 3 the local development port.
const char* const kOrigins[] = {"https://vostrel.fr", "https://www.vostrel.fr",
                                "https://*.vostrel.fr", "http://localhost:3000",
                                "http://127.0.0.1:3000"};

// The patterns are parsed here, before any timed loop, so their parsing never counts in the match
// figures.
std::vector<OriginPattern> origins() {
  std::vector<OriginPattern> patterns;
  for (const char* text : kOrigins)
    patterns.push_back(vostrel::web::parse_origin_pattern(text).value());
  return patterns;
}

Url url(const char* text) { return Url::parse(text).value(); }

// kAvgIterations divides the allocation difference by the iteration count, so the counter reads as
// allocations per iteration, and anything above 0 means a match allocated.
void report_allocations(benchmark::State& state, long before) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vostrel::bench::allocation_count() - before),
                         benchmark::Counter::kAvgIterations);
}

// The patterns and the page are built before `before` is read, so their setup allocations stay out
// of the count.
void BM_OriginMatch(benchmark::State& state, std::size_t pattern_index, const char* url_text) {
  const std::vector<OriginPattern> patterns = origins();
  const Url page = url(url_text);
  const auto before = vostrel::bench::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vostrel::web::origin_pattern_matches(patterns[pattern_index], page));
  }
  report_allocations(state, before);
}
// Each capture gives a pattern index and a page URL; the last case pairs the localhost pattern
// with a service URL, so it times a refusal rather than a hit.
BENCHMARK_CAPTURE(BM_OriginMatch, service_hit, 0,
                  "https://vostrel.fr/fr/rooms/1234?tab=chat&x=1#message-99");
BENCHMARK_CAPTURE(BM_OriginMatch, subdomain_hit, 2, "https://www.vostrel.fr/fr/rooms");
BENCHMARK_CAPTURE(BM_OriginMatch, dev_hit, 3, "http://localhost:3000/fr/rooms");
BENCHMARK_CAPTURE(BM_OriginMatch, dev_miss_on_service_url, 3, "https://vostrel.fr/fr/rooms");

// The gate's walk over one key's six grants: five remote origins and the label "main".
void BM_GrantWalk(benchmark::State& state) {
  const std::vector<OriginPattern> patterns = origins();
  const vostrel::web::LabelPattern main = vostrel::web::parse_label_pattern("main").value();
  const Url page = url("https://www.vostrel.fr/fr/rooms?x=1");
  const auto before = vostrel::bench::allocation_count();
  for (auto _ : state) {
    int fitting = 0;
    for (const OriginPattern& pattern : patterns) {
      fitting += vostrel::web::origin_pattern_matches(pattern, page) &&
                 vostrel::web::label_pattern_matches(main, "main");
    }
    benchmark::DoNotOptimize(fitting);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_GrantWalk);

void BM_LabelMatch(benchmark::State& state) {
  const vostrel::web::LabelPattern main = vostrel::web::parse_label_pattern("main").value();
  const auto before = vostrel::bench::allocation_count();
  for (auto _ : state) benchmark::DoNotOptimize(vostrel::web::label_pattern_matches(main, "main"));
  report_allocations(state, before);
}
BENCHMARK(BM_LabelMatch);

// The opener scope: up to four URL globs per call.
void BM_OpenerScope(benchmark::State& state) {
  // The globs are compiled once, before the loop, so only matching is timed.
  std::vector<vostrel::web::Glob> globs;
  for (const char* text : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    globs.push_back(vostrel::web::compile_glob(text).value());
  }
  const std::string target = "https://example.org/some/long/path/page.html?query=1#fragment";
  const auto before = vostrel::bench::allocation_count();
  for (auto _ : state) {
    bool allowed = false;
    for (const auto& glob : globs) allowed = allowed || vostrel::web::glob_matches(glob, target);
    benchmark::DoNotOptimize(allowed);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_OpenerScope);

// Unlike the matching cases, this one reports no allocation counter, since it times parsing rather
// than a per-call test.
void BM_ParseOriginPattern(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(vostrel::web::parse_origin_pattern("https://*.vostrel.fr"));
  }
}
BENCHMARK(BM_ParseOriginPattern);

}  // namespace

BENCHMARK_MAIN();
