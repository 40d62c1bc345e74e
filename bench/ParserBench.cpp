// The preprocessing parser against the plain lexer over the same declaration-like text, and
// the parser's cost when the text uses defines and conditional groups.
#include "baselib/text/Lexer.h"
#include "baselib/text/Parser.h"

#include <benchmark/benchmark.h>

#include <string>
#include <type_traits>

namespace {

// About 64 KiB of blocks of names, quoted strings, numbers and punctuation.
const std::string& PlainText() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; t.size() < 65536; i++) {
            t += "entityDef monster_" + std::to_string(i) + " {\n";
            t += "\t\"health\"\t\"" + std::to_string(100 + i % 50) + "\"\n";
            t += "\t\"origin\"\t\"" + std::to_string(i) + " 0 -32.5\"\n";
            t += "\tsize ( 16.0 , 32 , -8 ) // bounds\n";
            t += "\tscale = 0x1F * 2.5f;\n}\n";
        }
        return t;
    }();
    return text;
}

// The same shape written with defines, a parameterised define and a group that is skipped.
const std::string& DefineText() {
    static const std::string text = [] {
        std::string t = "#define HEALTH(x) \"health\" x\n#define SIZE size ( 16.0 , 32 , -8 )\n";
        for (int i = 0; t.size() < 65536; i++) {
            t += "entityDef monster_" + std::to_string(i) + " {\n";
            t += "\tHEALTH(\"" + std::to_string(100 + i % 50) + "\")\n";
            t += "#if 0\n\tunused \"block\" 1 2 3\n#endif\n";
            t += "\tSIZE\n}\n";
        }
        return t;
    }();
    return text;
}

template <class Reader>
void ReadAll(benchmark::State& state, const std::string& text) {
    int64_t tokens = 0;
    for (auto _ : state) {
        Reader reader;
        reader.SetFlags(LEXF_NO_STRING_JOINING);
        if constexpr (std::is_same_v<Reader, hxLexer>) {
            reader.LoadMemory(text.c_str(), static_cast<int>(text.size()), "bench");
        } else {
            reader.loadMemory(text.c_str(), static_cast<int>(text.size()), "bench");
        }
        hxToken token;
        while (reader.ReadToken(&token)) {
            tokens++;
        }
        benchmark::DoNotOptimize(token.Text());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}

void BM_LexerPlainText(benchmark::State& state) { ReadAll<hxLexer>(state, PlainText()); }
void BM_ParserPlainText(benchmark::State& state) { ReadAll<hxParser>(state, PlainText()); }
void BM_ParserDefineText(benchmark::State& state) { ReadAll<hxParser>(state, DefineText()); }

} // namespace

BENCHMARK(BM_LexerPlainText);
BENCHMARK(BM_ParserPlainText);
BENCHMARK(BM_ParserDefineText);
