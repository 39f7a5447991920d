// Parsing speed of the URL parser over every input of the web-platform-tests URL data and over
// the program's own URLs; each also through the state machine alone, which the one-pass path
// for common URLs is measured against. Given a library that exports ada's C interface (the
// environment's VOSTREL_ADA_LIBRARY: Debian's libnode carries it), the same inputs are also
// parsed by ada's url_aggregator, in the same run, as the figure to be measured against.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "alloc_counter.h"
#include "web/url.h"
#include "web/url_common_shape.h"

namespace {

struct Input {
  std::string text;
  std::shared_ptr<vostrel::web::Url> base;  // null: parsed without a base
};

// The inputs with their bases parsed once beforehand, as a caller holds a page's URL.
const std::vector<Input>& wpt_inputs() {
  static const std::vector<Input> inputs = [] {
    std::ifstream file(VOSTREL_TESTDATA_DIR "/wpt/urltestdata.json", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<Input> out;
    for (const auto& c : nlohmann::json::parse(text.str())) {
      if (!c.is_object()) continue;
      Input input{c.at("input").get<std::string>(), nullptr};
      if (c.at("base").is_string()) {
        auto base = vostrel::web::Url::parse(c.at("base").get<std::string>());
        if (!base.ok()) continue;
        input.base = std::make_shared<vostrel::web::Url>(std::move(base).value());
      }
      out.push_back(std::move(input));
    }
    return out;
  }();
  return inputs;
}

// The same inputs as texts: (input, base text), the base empty when there is none.
const std::vector<std::pair<std::string, std::string>>& wpt_input_texts() {
  static const std::vector<std::pair<std::string, std::string>> inputs = [] {
    std::ifstream file(VOSTREL_TESTDATA_DIR "/wpt/urltestdata.json", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& c : nlohmann::json::parse(text.str())) {
      if (!c.is_object()) continue;
      out.emplace_back(c.at("input").get<std::string>(),
                       c.at("base").is_string() ? c.at("base").get<std::string>() : "");
    }
    return out;
  }();
  return inputs;
}

// The URLs the program meets per navigation: service pages, sign-in links, deep links.
const std::vector<std::string>& service_urls() {
  static const std::vector<std::string> urls = {
      "https://vostrel.fr/fr/rooms",
      "https://www.vostrel.fr/fr/sign-in?system_oauth=1&redirect=%2Ffr%2Frooms",
      "https://vostrel.fr/fr/oauth-browser?provider=google#state",
      "vostrel://auth/callback?code=abc123&state=xyz",
      "http://localhost:3000/fr/rooms",
      "http://127.0.0.1:3000/",
  };
  return urls;
}

// Wall time of the whole loop divided by the URLs parsed, as a plain number of nanoseconds.
class PerUrlClock {
 public:
  explicit PerUrlClock(benchmark::State& state, std::size_t urls)
      : state_(state),
        urls_(urls),
        allocations_(vostrel::bench::allocation_count()),
        start_(std::chrono::steady_clock::now()) {}
  ~PerUrlClock() {
    const auto elapsed =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start_);
    const double parsed = static_cast<double>(state_.iterations()) * static_cast<double>(urls_);
    state_.counters["ns_per_url"] = parsed > 0 ? elapsed.count() / parsed : 0.0;
    state_.SetItemsProcessed(static_cast<std::int64_t>(parsed));
    const auto allocations = static_cast<double>(vostrel::bench::allocation_count() - allocations_);
    state_.counters["allocs_per_url"] = parsed > 0 ? allocations / parsed : 0.0;
  }
  PerUrlClock(const PerUrlClock&) = delete;
  PerUrlClock& operator=(const PerUrlClock&) = delete;

 private:
  benchmark::State& state_;
  std::size_t urls_;
  std::uint64_t allocations_;
  std::chrono::steady_clock::time_point start_;
};

// Url::parse, or the state machine alone.
using Parser = vostrel::Result<vostrel::web::Url> (*)(std::string_view, const vostrel::web::Url*);
const Parser kParsers[] = {&vostrel::web::Url::parse,
                           &vostrel::web::url_detail::parse_by_state_machine};

void BM_ParseWptInputs(benchmark::State& state) {
  const Parser parse = kParsers[state.range(0)];
  const auto& inputs = wpt_inputs();
  const PerUrlClock clock(state, inputs.size());
  for (auto _ : state) {
    for (const auto& input : inputs) {
      auto url = parse(input.text, input.base.get());
      benchmark::DoNotOptimize(url);
    }
  }
}
BENCHMARK(BM_ParseWptInputs)->ArgName("state_machine_only")->Arg(0)->Arg(1);

void BM_ParseServiceUrls(benchmark::State& state) {
  const Parser parse = kParsers[state.range(0)];
  const auto& urls = service_urls();
  const PerUrlClock clock(state, urls.size());
  for (auto _ : state) {
    for (const auto& text : urls) {
      auto url = parse(text, nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
}
BENCHMARK(BM_ParseServiceUrls)->ArgName("state_machine_only")->Arg(0)->Arg(1);

// The web-platform-tests inputs with their bases as texts, each base parsed again at every call:
// the work ada's C interface does for a URL with a base, measured the same way for both.
void BM_ParseWptInputsWithBaseText(benchmark::State& state) {
  const auto& inputs = wpt_input_texts();
  const PerUrlClock clock(state, inputs.size());
  for (auto _ : state) {
    for (const auto& [text, base] : inputs) {
      if (base.empty()) {
        auto url = vostrel::web::Url::parse(text);
        benchmark::DoNotOptimize(url);
        continue;
      }
      auto parsed_base = vostrel::web::Url::parse(base);
      if (!parsed_base.ok()) continue;
      auto url = vostrel::web::Url::parse(text, &parsed_base.value());
      benchmark::DoNotOptimize(url);
    }
  }
}
BENCHMARK(BM_ParseWptInputsWithBaseText);

// ada's C interface, found in the library the environment names.
struct Ada {
  using Handle = void*;
  Handle (*parse)(const char*, std::size_t) = nullptr;
  Handle (*parse_with_base)(const char*, std::size_t, const char*, std::size_t) = nullptr;
  bool (*is_valid)(Handle) = nullptr;
  void (*free)(Handle) = nullptr;
};

std::optional<Ada> load_ada() {
  const char* path = std::getenv("VOSTREL_ADA_LIBRARY");
  if (path == nullptr || *path == '\0') return std::nullopt;
  void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  Ada ada;
  ada.parse = reinterpret_cast<decltype(ada.parse)>(::dlsym(library, "ada_parse"));
  ada.parse_with_base =
      reinterpret_cast<decltype(ada.parse_with_base)>(::dlsym(library, "ada_parse_with_base"));
  ada.is_valid = reinterpret_cast<decltype(ada.is_valid)>(::dlsym(library, "ada_is_valid"));
  ada.free = reinterpret_cast<decltype(ada.free)>(::dlsym(library, "ada_free"));
  if (!ada.parse || !ada.parse_with_base || !ada.is_valid || !ada.free) return std::nullopt;
  return ada;
}

void ada_parse_wpt_inputs(benchmark::State& state, const Ada& ada) {
  const auto& inputs = wpt_input_texts();
  const PerUrlClock clock(state, inputs.size());
  for (auto _ : state) {
    for (const auto& [text, base] : inputs) {
      Ada::Handle url = base.empty() ? ada.parse(text.data(), text.size())
                                     : ada.parse_with_base(text.data(), text.size(),
                                                           base.data(), base.size());
      benchmark::DoNotOptimize(ada.is_valid(url));
      ada.free(url);
    }
  }
}

void ada_parse_service_urls(benchmark::State& state, const Ada& ada) {
  const auto& urls = service_urls();
  const PerUrlClock clock(state, urls.size());
  for (auto _ : state) {
    for (const auto& text : urls) {
      Ada::Handle url = ada.parse(text.data(), text.size());
      benchmark::DoNotOptimize(ada.is_valid(url));
      ada.free(url);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (auto ada = load_ada()) {
    benchmark::RegisterBenchmark("BM_AdaParseWptInputsWithBaseText", ada_parse_wpt_inputs, *ada);
    benchmark::RegisterBenchmark("BM_AdaParseServiceUrls", ada_parse_service_urls, *ada);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
