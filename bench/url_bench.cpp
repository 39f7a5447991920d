// Parsing speed of the URL parser over every input of the web-platform-tests URL data and over
// the program's own URLs (the six of a navigation, and a wider set of the shapes a service page
// loads); each also through the state machine alone, which the one-pass path for common URLs is
// measured against. Built with ada (VOSTREL_BENCH_ADA, bench/url.cmake), the same inputs are
// also parsed by ada::parse<ada::url_aggregator> called directly, with bases parsed beforehand
// as the parser's are. Given a library that exports ada's C interface instead (the environment's
// VOSTREL_ADA_LIBRARY: Debian's libnode carries an older ada), they are parsed through it, each
// result allocated and freed and each base parsed at every call.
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

#ifdef VOSTREL_BENCH_ADA
#include "ada.h"
#endif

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

// The shapes a service page loads beside them: ports, queries, fragments, percent-escapes,
// hosts with "www." and international ones, assets, a web socket, a sign-in provider.
const std::vector<std::string>& wide_service_urls() {
  static const std::vector<std::string> urls = [] {
    std::vector<std::string> out = service_urls();
    for (const char* url : {
             "https://www.vostrel.fr/",
             "https://vostrel.fr/fr/rooms/42?tab=members&sort=desc#latest",
             "https://vostrel.fr:8443/api/v1/rooms/42/messages?limit=50&before=1734480000",
             "https://vostrel.fr/fr/search?q=caf%C3%A9%20cr%C3%A8me&page=2",
             "https://cdn.vostrel.fr/assets/app.3f9a1c2e.js",
             "https://cdn.vostrel.fr/fonts/Inter-Regular.woff2?v=4.0",
             "https://vostrel.fr/fr/rooms/r%C3%A9union%20d%27%C3%A9quipe/files",
             "https://caf\xC3\xA9.vostrel.fr/fr/",
             "https://www.xn--caf-dma.fr/fr/menu",
             "wss://vostrel.fr/socket/websocket?token=eyJhbGciOiJIUzI1NiJ9.e30.abc&vsn=2.0.0",
             "https://accounts.google.com/o/oauth2/v2/auth?client_id=123-abc.apps."
             "googleusercontent.com&redirect_uri=https%3A%2F%2Fvostrel.fr%2Foauth%2Fcallback"
             "&response_type=code&scope=openid%20email%20profile&state=f3a9",
             "https://vostrel.fr/fr/rooms#message-1234",
             "http://localhost:3000/api/health",
             "https://www.vostrel.fr/fr/profile/edit?section=notifications#email",
         }) {
      out.emplace_back(url);
    }
    return out;
  }();
  return urls;
}

using UrlSet = const std::vector<std::string>& (*)();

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

template <UrlSet set>
void parse_urls(benchmark::State& state) {
  const Parser parse = kParsers[state.range(0)];
  const auto& urls = set();
  const PerUrlClock clock(state, urls.size());
  for (auto _ : state) {
    for (const auto& text : urls) {
      auto url = parse(text, nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
}

void BM_ParseServiceUrls(benchmark::State& state) { parse_urls<&service_urls>(state); }
BENCHMARK(BM_ParseServiceUrls)->ArgName("state_machine_only")->Arg(0)->Arg(1);

void BM_ParseWideServiceUrls(benchmark::State& state) { parse_urls<&wide_service_urls>(state); }
BENCHMARK(BM_ParseWideServiceUrls)->ArgName("state_machine_only")->Arg(0)->Arg(1);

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

#ifdef VOSTREL_BENCH_ADA
// ada called directly, over the inputs the parser's figures run over, bases parsed beforehand.
void BM_AdaParseWptInputs(benchmark::State& state) {
  struct AdaInput {
    std::string_view text;
    std::optional<ada::url_aggregator> base;
    bool has_base;
  };
  std::vector<AdaInput> inputs;
  for (const auto& input : wpt_inputs()) {
    AdaInput ada_input{input.text, std::nullopt, input.base != nullptr};
    if (input.base != nullptr) {
      auto base = ada::parse<ada::url_aggregator>(input.base->href());
      if (base) ada_input.base = std::move(*base);
    }
    inputs.push_back(std::move(ada_input));
  }
  const PerUrlClock clock(state, inputs.size());
  for (auto _ : state) {
    for (const auto& input : inputs) {
      // A base ada refuses leaves the input as one that fails, as it would for a caller.
      if (input.has_base && !input.base) continue;
      auto url = ada::parse<ada::url_aggregator>(input.text, input.base ? &*input.base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
}
BENCHMARK(BM_AdaParseWptInputs);

template <UrlSet set>
void ada_parse_urls(benchmark::State& state) {
  const auto& urls = set();
  const PerUrlClock clock(state, urls.size());
  for (auto _ : state) {
    for (const auto& text : urls) {
      auto url = ada::parse<ada::url_aggregator>(text);
      benchmark::DoNotOptimize(url);
    }
  }
}

void BM_AdaParseServiceUrls(benchmark::State& state) { ada_parse_urls<&service_urls>(state); }
BENCHMARK(BM_AdaParseServiceUrls);

void BM_AdaParseWideServiceUrls(benchmark::State& state) {
  ada_parse_urls<&wide_service_urls>(state);
}
BENCHMARK(BM_AdaParseWideServiceUrls);
#endif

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

void ada_parse_service_urls(benchmark::State& state, const Ada& ada, UrlSet set) {
  const auto& urls = set();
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
    benchmark::RegisterBenchmark("BM_AdaCParseWptInputsWithBaseText", ada_parse_wpt_inputs, *ada);
    benchmark::RegisterBenchmark("BM_AdaCParseServiceUrls", ada_parse_service_urls, *ada,
                                 &service_urls);
    benchmark::RegisterBenchmark("BM_AdaCParseWideServiceUrls", ada_parse_service_urls, *ada,
                                 &wide_service_urls);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
