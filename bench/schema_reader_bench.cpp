// Cost of reading a MOF schema as it grows: many classes (each derived from one base and referring
// to the class before it) and one class with many properties. Names are looked up through indexes,
// so ten times the text should cost about ten times the time; bytes_per_second stays level.
#include <benchmark/benchmark.h>

#include <string>

#include "vyn/cim_schema.h"

namespace {

std::string ManyClasses(int count) {
    std::string text =
        "[Abstract] class Bench_Base {\n    [Key] string CreationClassName;\n"
        "    [Key] string DeviceID;\n    string Name;\n};\n";
    for (int c = 0; c < count; ++c) {
        const std::string n = std::to_string(c);
        text += "// class number " + n + "\n";
        text += "[Description(\"generated class " + n + "\")]\nclass Bench_Class" + n +
                " : Bench_Base {\n";
        text += "    string Name;\n    uint32 Slot;\n    uint64 Size;\n    string Labels[];\n";
        if (c > 0) text += "    Bench_Class" + std::to_string(c - 1) + " REF Previous;\n";
        text += "};\n";
    }
    return text;
}

std::string ManyProperties(int count) {
    std::string text = "class Bench_Wide {\n    [Key] string DeviceID;\n";
    for (int p = 0; p < count; ++p) text += "    uint32 Property" + std::to_string(p) + ";\n";
    return text + "};\n";
}

void ReadSchema(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        NZORVYN20::TCIMSchema schema = NZORVYN20::TCIMSchema::ParseMOF(text);
        benchmark::DoNotOptimize(schema.GetClasses().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

void BM_ManyClasses(benchmark::State& state) {
    ReadSchema(state, ManyClasses(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ManyClasses)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ManyProperties(benchmark::State& state) {
    ReadSchema(state, ManyProperties(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ManyProperties)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
