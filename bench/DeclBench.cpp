// The declaration manager: loading 5 MB of generated declaration files, FindType next to
// std::unordered_map on the same canonical names, and the declaration-text Huffman code next
// to zlib's deflate and inflate of the same text.
#include "framework/decl/DeclHuffman.h"
#include "framework/decl/DeclManagerLocal.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// One generated text set is built on first use and shared: the load benchmark puts it all in the
// test file system, while the Huffman and zlib benchmarks code its first four files joined
// together. The lookup benchmarks use short lists of table names instead. Those that use the
// global declManagerLocal pair Init with Shutdown, so the next one starts without their
// declarations. Both Huffman benchmarks build the code tree before they pack anything.
constexpr int LOOKUPS = 50000;

// Tables and entity definitions in files of about 64 KB, 5 MB in all.
const std::vector<std::pair<std::string, std::string>>& GeneratedFiles() {
    static const std::vector<std::pair<std::string, std::string>> files = [] {
        std::vector<std::pair<std::string, std::string>> out;
        size_t total = 0;
        int n = 0;
        // Each file is at least 64 KiB and passes that by less than one pair of declarations, so
        // the loop ends after 80 files.
        while (total < 5u * 1024 * 1024) {
            std::string text;
            while (text.size() < 64 * 1024) {
                // The number n runs on across files, so no two tables or entity definitions in the
                // whole set share a name.
                text += "table bench/table_" + std::to_string(n) + "\n{\n\tsnap\n\t{ 0, 0.25, 0.5, 0.75, 1 }\n}\n\n";
                // The health value cycles through 0 to 199, so definition 250 gets 50; this varies
                // the text a little between definitions.
                text += "entityDef bench/def_" + std::to_string(n) + "\n{\n\t\"inherit\"\t\"bench/def_0\"\n"
                        "\t\"model\"\t\"models/bench/thing.lwo\"\n\t\"health\"\t\"" + std::to_string(n % 200) +
                        "\"\n\t\"snd_idle\"\t\"bench_idle\"\n}\n\n";
                n++;
            }
            total += text.size();
            // The size is read before the element is added, so the names start at bench/f0.decl.
            out.emplace_back("bench/f" + std::to_string(out.size()) + ".decl", text);
        }
        return out;
    }();
    return files;
}

// Counts the text alone, without file names, as the number of bytes one load has to go through.
size_t GeneratedBytes() {
    size_t total = 0;
    for (const auto& file : GeneratedFiles()) total += file.second.size();
    return total;
}

// Clearing first keeps files put there by an earlier benchmark out of the folder that is loaded.
void PutGenerated() {
    TestFileSystem().Clear();
    for (const auto& file : GeneratedFiles()) TestFileSystem().Put(file.first, file.second);
}

void BM_DeclLoadFolder(benchmark::State& state) {
    PutGenerated();
    // The global pointer is set before Init, so code that goes through declManager reaches the
    // same object as the direct calls here.
    declManager = &declManagerLocal;
    for (auto _ : state) {
        declManagerLocal.Init();
        declManagerLocal.RegisterDeclFolder("bench", ".decl", DECL_TABLE, false, false);
        benchmark::DoNotOptimize(declManagerLocal.GetNumDecls(DECL_TABLE));
        // Teardown is left out of the timing but must happen in every pass, so that the next Init
        // and folder load start over instead of meeting the declarations of the last one.
        state.PauseTiming();
        declManagerLocal.Shutdown();
        TestCommon().Clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(GeneratedBytes()));
}
BENCHMARK(BM_DeclLoadFolder)->Unit(benchmark::kMillisecond);

std::vector<std::string> LookupNames(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) names.push_back("bench/table_" + std::to_string(i));
    return names;
}

void BM_DeclFindType(benchmark::State& state) {
    // Removes the generated files, which the load benchmark may have left behind, before the
    // manager starts.
    TestFileSystem().Clear();
    declManager = &declManagerLocal;
    declManagerLocal.Init();
    const std::vector<std::string> names = LookupNames(static_cast<int>(state.range(0)));
    // Every name is created before timing starts, so the lookups below ask for declarations that
    // exist.
    for (const std::string& name : names) declManagerLocal.CreateNewDecl(DECL_TABLE, name.c_str(), "bench/t.decl");
    for (auto _ : state) {
        for (int i = 0; i < LOOKUPS; i++) {
            // The names are taken in turn: with 500 of them each is looked up 100 times per
            // iteration, with 5000 ten times.
            benchmark::DoNotOptimize(declManagerLocal.FindType(DECL_TABLE, names[i % names.size()].c_str(), false));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * LOOKUPS);
    declManagerLocal.Shutdown();
    TestCommon().Clear();
}
BENCHMARK(BM_DeclFindType)->Arg(500)->Arg(5000);

// The peer: the same names, made canonical the same way, in a hash map of pointers.
void BM_UnorderedMapFind(benchmark::State& state) {
    const std::vector<std::string> names = LookupNames(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, int*> map;
    std::vector<int> values(names.size());
    // The map keeps addresses of elements of values, which was given its full size above; growing
    // it later would leave them dangling.
    for (size_t i = 0; i < names.size(); i++) map[names[i]] = &values[i];
    for (auto _ : state) {
        for (int i = 0; i < LOOKUPS; i++) {
            char canonical[MAX_DECL_NAME + 1];
            hxDeclManagerLocal::MakeNameCanonical(names[i % names.size()].c_str(), canonical, sizeof(canonical));
            // The map's key type is std::string, so each find first builds a temporary string from
            // the canonical buffer, and that cost is part of the measured time.
            auto it = map.find(canonical);
            benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * LOOKUPS);
}
BENCHMARK(BM_UnorderedMapFind)->Arg(500)->Arg(5000);

const std::string& SampleText() {
    static const std::string text = [] {
        // Four generated files, 256 KB of declaration text.
        std::string t;
        for (int i = 0; i < 4; i++) t += GeneratedFiles()[static_cast<size_t>(i)].second;
        return t;
    }();
    return text;
}

void BM_HuffmanCompress(benchmark::State& state) {
    HuffmanBuildTree();
    const std::string& text = SampleText();
    // Sized by the coder's own bound for this text length, and the same size is passed to it as
    // the capacity.
    std::vector<uint8_t> out(static_cast<size_t>(HuffmanCompressedBound(static_cast<int>(text.size()))));
    int size = 0;
    for (auto _ : state) {
        size = HuffmanCompress(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()),
                               out.data(), static_cast<int>(out.size()));
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["ratio%"] = 100.0 * size / static_cast<double>(text.size());
}
BENCHMARK(BM_HuffmanCompress);

void BM_HuffmanDecompress(benchmark::State& state) {
    HuffmanBuildTree();
    const std::string& text = SampleText();
    std::vector<uint8_t> packed(static_cast<size_t>(HuffmanCompressedBound(static_cast<int>(text.size()))));
    // The returned length, not the larger buffer size, is what the decoder gets as its input size.
    const int size = HuffmanCompress(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()),
                                     packed.data(), static_cast<int>(packed.size()));
    // The buffer has one byte more than the text, while the decoder is told the text's exact
    // length.
    std::vector<char> out(text.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(HuffmanDecompress(out.data(), static_cast<int>(text.size()), packed.data(), size));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HuffmanDecompress);

void BM_ZlibDeflate(benchmark::State& state) {
    const std::string& text = SampleText();
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(text.size())));
    uLongf size = 0;
    for (auto _ : state) {
        // Set again in each pass, because compress2 replaces the capacity with the packed length.
        // The last length remains for the ratio.
        size = static_cast<uLongf>(out.size());
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                  Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["ratio%"] = 100.0 * static_cast<double>(size) / static_cast<double>(text.size());
}
BENCHMARK(BM_ZlibDeflate);

void BM_ZlibInflate(benchmark::State& state) {
    const std::string& text = SampleText();
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(text.size())));
    // Goes in as the capacity and comes out as the packed length, which each uncompress call then
    // takes as its input size.
    uLongf size = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
              Z_DEFAULT_COMPRESSION);
    std::vector<uint8_t> out(text.size());
    for (auto _ : state) {
        // uncompress also overwrites its size argument, so every pass starts from the full
        // capacity.
        uLongf outSize = static_cast<uLongf>(out.size());
        uncompress(out.data(), &outSize, packed.data(), size);
        benchmark::DoNotOptimize(outSize);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ZlibInflate);

}  // namespace
