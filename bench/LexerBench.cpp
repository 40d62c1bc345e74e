// The text lexer and the binary token reader over the same 1 MB of declaration-like text, next
// to the standard library's word splitter (std::istringstream >> std::string) as the peer.
#include "baselib/text/BinaryLexer.h"
#include "baselib/text/Lexer.h"
#include "tests/support/TestFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// Built on the first call and kept, so the three benchmarks read the same bytes and their
// bytes-per-second figures can be set side by side.
const std::string& DeclarationText() {
    static const std::string text = [] {
        std::string s;
        char block[1024];
        // The size is tested between blocks, so the text ends on a whole block, a little past
        // 1,048,576 bytes.
        for (int i = 0; s.size() < (1u << 20); ++i) {
            // Block 8 names wall_8 and has rgb 1.5, since 8 % 7 is 1.
            std::snprintf(block, sizeof(block),
                          "// surface %d\n"
                          "material textures/base/wall_%d\n"
                          "{\n"
                          "\tqer_editorimage textures/base/wall_%d.tga\n"
                          "\tdiffusemap \"textures/base/wall_%d_d.tga\"\n"
                          "\t/* stage */ { blend add map textures/fx/glow.tga rgb %d.5 alphaTest 0.25 }\n"
                          "\tscale 1.5, -2.0 translate ( %d 0x1F 2.5f )\n"
                          "\tif ( time >= 3 && parm4 != 0 ) { sort -1 }\n"
                          "}\n",
                          i, i, i, i, i % 7, i);
            s += block;
        }
        return s;
    }();
    return text;
}

// The token file's writer and reader both take these flags, so the tokens stored are cut by the
// same rules as the ones BM_LexerText counts.
constexpr uint32_t kDeclFlags = LEXF_PATH_NAMES | LEXF_NO_STRING_JOINING;

void BM_LexerText(benchmark::State& state) {
    const std::string& text = DeclarationText();
    int64_t tokens = 0;
    for (auto _ : state) {
        // ReadToken runs the lexer to its end, so each pass needs a new one; its construction is
        // part of the time.
        hxLexer lex(text.data(), static_cast<int32_t>(text.size()), "bench.decl", kDeclFlags);
        hxToken t;
        while (lex.ReadToken(&t)) ++tokens;
        benchmark::DoNotOptimize(t.Length());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LexerText)->Unit(benchmark::kMillisecond);

void BM_LexerBinaryTokens(benchmark::State& state) {
    const std::string& text = DeclarationText();
    hxTestFileSystem& fs = TestFileSystem();
    fs.Put("bench.decl", text);
    {
        // Reading every token once with LEXF_WRITE_TOKEN_FILE is what produces bench.declc, so the
        // loop body stays empty. The scope destroys the writer before the first binary lexer
        // opens.
        hxLexer writer("bench.decl", kDeclFlags | LEXF_WRITE_TOKEN_FILE, false);
        hxToken t;
        while (writer.ReadToken(&t)) {
        }
    }
    int64_t tokens = 0;
    for (auto _ : state) {
        hxBinaryLexer lex("bench.decl", kDeclFlags | LEXF_READ_TOKEN_FILE, false);
        hxToken t;
        while (lex.ReadToken(&t)) ++tokens;
        benchmark::DoNotOptimize(t.Length());
    }
    // Bytes of the text the tokens stand for, so the figure reads beside the text lexer's.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.counters["file_bytes"] = static_cast<double>(fs.Get("bench.declc").size());
}
BENCHMARK(BM_LexerBinaryTokens)->Unit(benchmark::kMillisecond);

void BM_LexerPeerIstringstream(benchmark::State& state) {
    const std::string& text = DeclarationText();
    int64_t tokens = 0;
    for (auto _ : state) {
        // The stream copies the text, and that copy is timed too. Words are split at whitespace
        // alone, so "1.5," is one word here; compare bytes per second with the lexers, not tokens
        // per second.
        std::istringstream in(text);
        std::string word;
        while (in >> word) ++tokens;
        benchmark::DoNotOptimize(word.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LexerPeerIstringstream)->Unit(benchmark::kMillisecond);

}  // namespace
