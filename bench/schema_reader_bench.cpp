// Cost of reading a MOF schema as it grows: many classes (each derived from one base and referring
// to the class before it), one class with many properties, and a line of inheritance in which
// each class adds one property to its superclass's. Names are looked up through indexes and a
// line of inheritance shares its properties, so ten times the text should cost about ten times
// the time (bytes_per_second stays level) and heap_bytes, the memory the schema holds, grows as
// the text does.
#include <benchmark/benchmark.h>
#include <malloc.h>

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

std::string InheritanceChain(int depth) {
    std::string text = "class Bench_Class0 {\n    [Key] string DeviceID;\n};\n";
    for (int c = 1; c < depth; ++c)
        text += "class Bench_Class" + std::to_string(c) + " : Bench_Class" + std::to_string(c - 1) +
                " {\n    uint32 Property" + std::to_string(c) + ";\n};\n";
    return text;
}

void ReadSchema(benchmark::State& state, const std::string& text) {
    size_t held = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        NZORVYN20::TCIMSchema schema = NZORVYN20::TCIMSchema::ParseMOF(text);
        held = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(schema.GetClasses().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.counters["heap_bytes"] = static_cast<double>(held);
}

void BM_ManyClasses(benchmark::State& state) {
    ReadSchema(state, ManyClasses(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ManyClasses)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ManyProperties(benchmark::State& state) {
    ReadSchema(state, ManyProperties(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ManyProperties)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_InheritanceChain(benchmark::State& state) {
    ReadSchema(state, InheritanceChain(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_InheritanceChain)->Arg(4000)->Arg(16000)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
