// Lookups in STDynArray: sorted arrays (bisection) against insertion-order arrays (linear).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "util/DynArray.h"

namespace {

std::vector<std::string> FieldNames(int count) {
  std::vector<std::string> names;
  // Scatters the numbers so that names are not added in sorted order: 0, 1 and 13 give FIELD_0,
  // FIELD_7919 and FIELD_2944. Both constants are prime, so names stay distinct up to 100003 of
  // them.
  for (int i = 0; i < count; ++i) names.push_back("FIELD_" + std::to_string(i * 7919 % 100003));
  return names;
}

void Lookup(benchmark::State& state, bool insertionOrder) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::string> names = FieldNames(count);
  STDynArray array(VarType::Any, insertionOrder);
  array.SetAllocGrowthRate(5);
  for (const std::string& name : names) array.SetValue(name, name);
  std::size_t next = 0;
  for (auto _ : state) {
    // Cycling through all names averages over near and far positions, which matters for the linear
    // search.
    benchmark::DoNotOptimize(array.GetValue(names[next]));
    next = (next + 1) % names.size();
  }
  state.SetComplexityN(count);
}

void BM_SortedLookup(benchmark::State& state) { Lookup(state, false); }
void BM_InsertionOrderLookup(benchmark::State& state) { Lookup(state, true); }

void BM_SortedFill(benchmark::State& state) {
  const std::vector<std::string> names = FieldNames(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new array for each iteration, so its construction and destruction are timed along with the
    // fill.
    STDynArray array;
    array.SetCapacity(25);
    array.SetAllocGrowthRate(5);
    for (const std::string& name : names) array.SetValue(name, 1);
    benchmark::DoNotOptimize(array.Count());
  }
}

}  // namespace

// The sizes are 16, 64, 256, 1024 and 4096; Complexity fits a growth curve through them using the
// count given to SetComplexityN.
BENCHMARK(BM_SortedLookup)->RangeMultiplier(4)->Range(16, 4096)->Complexity();
BENCHMARK(BM_InsertionOrderLookup)->RangeMultiplier(4)->Range(16, 4096)->Complexity();
BENCHMARK(BM_SortedFill)->Arg(60)->Arg(1000);

BENCHMARK_MAIN();
