// Cost of the command gate per call: the lookup alone (matching grants under the authority
// lock) and the whole gate (caller origin, invoke key, lookup, check, and the hand-over of the
// admitted call or the answer of the refused one), for an admitted and a refused call.
// Allocations are counted per call. bench/run sets these figures beside the page call's round
// trip measured in the same run, as the gate's share of it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "alloc_counter.h"
#include "build_settings.h"
#include "context/acl_builtin.h"
#include "context/command_authority.h"
#include "context/command_gate.h"
#include "context/local_origin.h"

namespace {

using namespace vostrel;
using namespace vostrel::context;

constexpr std::string_view kInvokeKey = "0123456789abcdefABCD";

CommandAuthority& authority() {
  static CommandAuthority instance = [] {
    auto table = built_in_command_access_table();
    if (!table) std::abort();
    add_built_in_scopes(table.value());
    return CommandAuthority(built_in_permission_manifests(), std::move(table).value());
  }();
  return instance;
}

web::Url parse(std::string_view text) {
  auto url = web::Url::parse(text);
  if (!url) std::abort();
  return url.value();
}

// An answer whose reply goes nowhere, as the channel's sink would send it on.
void discard(std::optional<PageReply> reply) { benchmark::DoNotOptimize(reply); }

// What the shell does with the gate's decision, minus the command: a refusal is answered with its
// text, an admitted call reaches a handler that knows it.
void settle(GateDecision decision) {
  if (auto* refused = std::get_if<Refused>(&decision)) {
    refused->answer.reject(std::move(refused->text));
  } else if (auto* admitted = std::get_if<Admitted>(&decision)) {
    benchmark::DoNotOptimize(admitted->call.matching_grants.data());
  }
}

void lookup(benchmark::State& state, std::string_view key, std::string_view caller_text) {
  const web::Url caller = parse(caller_text);
  const CallerOrigin origin = CallerOrigin::remote(caller);
  CommandAuthority& a = authority();
  std::size_t grants = 0;
  const auto before = vostrel::bench::allocation_count();
  for (auto _ : state) {
    std::lock_guard<std::mutex> guard(a.lock());
    auto matching = a.matching_grants(key, "main", "main", origin);
    grants = matching.size();
    benchmark::DoNotOptimize(matching.data());
  }
  state.counters["allocs/call"] = static_cast<double>(vostrel::bench::allocation_count() - before) /
                                  static_cast<double>(state.iterations());
  state.counters["grants"] = static_cast<double>(grants);
}

void BM_LookupAdmitted(benchmark::State& state) {
  lookup(state, "pick_ad_image", "https://" + std::string(settings::kWwwHost) + "/fr/rooms?tab=2");
}
void BM_LookupRefused(benchmark::State& state) {
  lookup(state, "pick_ad_image", "https://vostrel.example/fr/rooms");
}
void BM_LookupMissingKey(benchmark::State& state) {
  lookup(state, "open_vostrel_home", std::string(settings::kServiceOrigin) + "/fr/rooms");
}

// The whole gate. Calls are made in batches outside the timed region, since building a call
// (its texts, URL and answer path) is the IPC channel's work, not the gate's.
void gate(benchmark::State& state, std::string_view key, std::string_view caller_text,
          std::string_view invoke_key = kInvokeKey) {
  const web::Url caller = parse(caller_text);
  const CallerRules rules{local_origin(), std::nullopt, {}};
  const CommandGate g{authority(), rules, kInvokeKey};
  constexpr std::size_t kBatch = 2048;
  std::vector<CommandCall> calls(kBatch);
  std::size_t next = kBatch, allocations = 0;
  auto refill = [&] {
    for (CommandCall& call : calls) {
      call.command_key = std::string(key);
      call.caller_url = &caller;
      call.invoke_key = invoke_key;
      call.arguments = UnreadArguments{"{}"};
      call.answer = CallAnswer(&discard);
      call.window_label = "main";
      call.webview_label = "main";
    }
    next = 0;
  };
  for (auto _ : state) {
    if (next == kBatch) {
      state.PauseTiming();
      refill();
      state.ResumeTiming();
    }
    const auto before = vostrel::bench::allocation_count();
    settle(pass_command_gate(g, std::move(calls[next++])));
    allocations += vostrel::bench::allocation_count() - before;
  }
  state.counters["allocs/call"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_GateAdmitted(benchmark::State& state) {
  gate(state, "pick_ad_image", std::string(settings::kServiceOrigin) + "/fr/rooms");
}
void BM_GateRefused(benchmark::State& state) {
  gate(state, "pick_ad_image", "https://vostrel.example/fr/rooms");
}
// A call with a wrong invoke key: dropped, its page never gets an answer (the gate writes one
// line to standard error for each).
void BM_GateDropped(benchmark::State& state) {
  gate(state, "pick_ad_image", std::string(settings::kServiceOrigin) + "/fr/rooms",
       "0123456789abcdefABCE");
}

// Start-up cost of the table: 798 label globs and 665 origin patterns compiled.
void BM_BuildAccessTable(benchmark::State& state) {
  for (auto _ : state) {
    auto table = built_in_command_access_table();
    benchmark::DoNotOptimize(table.ok());
  }
}

BENCHMARK(BM_BuildAccessTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupAdmitted);
BENCHMARK(BM_LookupRefused);
BENCHMARK(BM_LookupMissingKey);
BENCHMARK(BM_GateAdmitted);
BENCHMARK(BM_GateRefused);
BENCHMARK(BM_GateDropped);

}  // namespace

BENCHMARK_MAIN();
