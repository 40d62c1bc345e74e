// Materials: evaluating the registers of 1,000 parsed materials next to muParser evaluating the
// same expressions, and parsing 5 MB of material text next to a plain lexer pass over it.
#include "baselib/text/Lexer.h"
#include "framework/decl/DeclManagerLocal.h"
#include "renderer/image/Material.h"
#include "renderer/world/ViewDef.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Generates material text by number and feeds it to two pairs of benchmarks, one for evaluation
// and one for parsing. The same expression string goes into the engine's material text and into
// muParser, and both sides start from the same parameter values and step time by 0.016, so their
// work is comparable. The engine benchmarks need the declaration manager set and initialised
// before a declaration is allocated, and they release their declarations before shutting it down.
constexpr int MATERIALS = 1000;

// The colour expression of material i, in the syntax both evaluators read.
std::string Expression(int i) {
    // For i = 9 the factor is 3.5 (9 % 7 = 2) and the divisor is 6 (9 % 5 = 4). The cycles of 7
    // and 5 give 35 different expressions before they repeat.
    const std::string a = std::to_string(1 + i % 7) + ".5";
    return "(time * " + a + " + parm0) * 0.5 - parm1 / " + std::to_string(2 + i % 5) + " + (time > parm2) * " + a;
}

// The inner closing brace is indented and the outer one is not, so a newline, brace, newline
// sequence occurs once, at the material's end. BM_MaterialParseText splits the text on that
// sequence.
std::string MaterialText(int i) {
    return "bench/m" + std::to_string(i) + "\n{\n\t{\n\t\tblend add\n\t\tmap _white\n\t\trgb " + Expression(i) +
           "\n\t\tscroll time * 0.25, parm3\n\t}\n}\n";
}

// Releases a declaration made directly by AllocateDecl. The parsed data goes first, then the base,
// which has to be read from d before d itself is deleted.
void FreeScratch(hxDecl* d) {
    d->FreeData();
    delete d->base;
    delete d;
}

// The caller owns the returned declarations and must pass each to FreeScratch.
std::vector<hxDecl*> ParseAll() {
    std::vector<hxDecl*> out;
    for (int i = 0; i < MATERIALS; i++) {
        const std::string text = MaterialText(i);
        hxDecl* d = declManagerLocal.AllocateDecl(DECL_MATERIAL);
        d->Parse(text.c_str(), static_cast<int>(text.size()), false);
        out.push_back(d);
    }
    return out;
}

void BM_MaterialEvaluate(benchmark::State& state) {
    declManager = &declManagerLocal;
    declManagerLocal.Init();
    const std::vector<hxDecl*> materials = ParseAll();
    // One buffer serves all the materials, each evaluation writing over the last, so the loop
    // allocates no register storage of its own.
    std::vector<float> registers(4096);
    // The first four match parm0 to parm3 in the muParser benchmark; the remaining elements are
    // zero.
    float parms[MAX_ENTITY_PARMS] = {0.3f, 0.7f, 0.5f, 0.1f};
    hxViewDef view;
    for (auto _ : state) {
        view.floatTime += 0.016f;
        for (hxDecl* d : materials) {
            // The cast holds because ParseAll allocates each declaration as DECL_MATERIAL.
            R_EvaluateExpression(static_cast<const hxMaterial*>(d), registers.data(), parms, &view, 0, nullptr);
        }
        benchmark::DoNotOptimize(registers.data());
    }
    state.SetItemsProcessed(state.iterations() * MATERIALS);
    for (hxDecl* d : materials) FreeScratch(d);
    declManagerLocal.Shutdown();
}
BENCHMARK(BM_MaterialEvaluate);

void BM_MaterialEvaluate_muParser(benchmark::State& state) {
    // muParser keeps the addresses given to DefineVar, so changing time in the loop reaches every
    // parser without parsing again. Declared before the parsers, these variables also outlive
    // them.
    double time = 0, parm0 = 0.3, parm1 = 0.7, parm2 = 0.5, parm3 = 0.1;
    std::vector<std::unique_ptr<mu::Parser>> parsers;
    for (int i = 0; i < MATERIALS; i++) {
        auto p = std::make_unique<mu::Parser>();
        p->DefineVar("time", &time);
        p->DefineVar("parm0", &parm0);
        p->DefineVar("parm1", &parm1);
        p->DefineVar("parm2", &parm2);
        p->DefineVar("parm3", &parm3);
        // The material's two run-time values: the colour and the scroll's first term.
        p->SetExpr(Expression(i) + ", time * 0.25");
        // muParser compiles an expression on its first evaluation; doing that here keeps it out of
        // the timed loop.
        p->Eval();
        parsers.push_back(std::move(p));
    }
    for (auto _ : state) {
        time += 0.016;
        double sum = 0;
        for (auto& p : parsers) {
            int n = 0;
            // Both comma-separated results are computed and n receives their count, though the sum
            // uses just the colour.
            const double* v = p->Eval(n);
            sum += v[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * MATERIALS);
}
BENCHMARK(BM_MaterialEvaluate_muParser);

// About 5 MB of material text, one material after another.
const std::string& FiveMegabytes() {
    static const std::string text = [] {
        std::string t;
        // Numbers wrap after 999, so the same thousand materials repeat until the size is reached.
        for (int i = 0; t.size() < 5u * 1024 * 1024; i++) t += MaterialText(i % MATERIALS);
        return t;
    }();
    return text;
}

void BM_MaterialParseText(benchmark::State& state) {
    declManager = &declManagerLocal;
    declManagerLocal.Init();
    const std::string& text = FiveMegabytes();
    // Where each material's text lies, found once: the declaration manager hands them out
    // already split, and the search is no part of the parse.
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\n}\n", start);
        // The added 3 takes in the matched newline, brace and newline, so a match at offset 100
        // ends the span at 103, where the next name begins. Without a match the span takes the
        // rest and the search ends.
        end = end == std::string::npos ? text.size() : end + 3;
        spans.emplace_back(start, end);
        start = end;
    }
    for (auto _ : state) {
        // Each material's body through its own parse.
        int parsed = 0;
        for (const auto& [start, end] : spans) {
            hxDecl* d = declManagerLocal.AllocateDecl(DECL_MATERIAL);
            d->Parse(text.data() + start, static_cast<int>(end - start), false);
            // Freed inside the loop, so release counts towards the parse time and memory does not
            // grow with the iterations.
            FreeScratch(d);
            parsed++;
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    declManagerLocal.Shutdown();
}
BENCHMARK(BM_MaterialParseText)->Unit(benchmark::kMillisecond);

// Tokenizes the same text in one piece and keeps no results, which gives a floor to hold the
// material parser's bytes per second against.
void BM_MaterialParseText_LexerPass(benchmark::State& state) {
    const std::string& text = FiveMegabytes();
    for (auto _ : state) {
        hxLexer src;
        src.LoadMemory(text.data(), static_cast<int32_t>(text.size()), "bench");
        src.SetFlags(0x189C);
        hxToken token;
        int tokens = 0;
        while (src.ReadToken(&token)) tokens++;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MaterialParseText_LexerPass)->Unit(benchmark::kMillisecond);

}  // namespace
