// Amounts in capitals over a million amounts: bill-sized ones and the whole range.
#include "common/capitals.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int AmountCount = 1'000'000;

// Amounts in whole cents from 0.01 up to the given largest, fixed seed.
std::vector<double> amounts(double largest)
{
    std::mt19937_64 random(20240315);
    std::uniform_int_distribution<long long> cents(1, std::llround(largest * 100));
    std::vector<double> result(AmountCount);
    for (double &amount : result)
        amount = double(cents(random)) / 100;
    return result;
}

template <QString (*Convert)(double)> void convertAll(benchmark::State &state)
{
    const std::vector<double> input = amounts(double(state.range(0)) - 0.01);
    for (auto _ : state) {
        for (const double amount : input)
            benchmark::DoNotOptimize(Convert(amount));
    }
    state.SetItemsProcessed(state.iterations() * AmountCount);
}

} // namespace

BENCHMARK(convertAll<AmountToCapitals>)
    ->Name("AmountToCapitals/million")
    ->Arg(100'000)           // bill amounts below 100000
    ->Arg(1'000'000'000'000) // the whole range with units
    ->Unit(benchmark::kMillisecond);
BENCHMARK(convertAll<AmountToCapitalDigits>)
    ->Name("AmountToCapitalDigits/million")
    ->Arg(100'000)
    ->Arg(1'000'000'000'000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
