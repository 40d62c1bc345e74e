// Command execution from the text buffer: a frame's worth of lines split, tokenized and dispatched
// over a few hundred registered commands, next to the same tokenized lines dispatched through
// std::unordered_map on lower-cased names (the case-insensitive lookup a hash table would need).
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystemLocal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

int calls = 0;
void Count(const hxCmdArgs&) { calls++; }

std::vector<std::string> Names(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back("command_" + std::to_string(i));
    return names;
}

// A few commands used over and over, as key bindings and scripts do.
std::string FrameText(const std::vector<std::string>& names, int lines) {
    std::string text;
    for (int i = 0; i < lines; i++) text += names[static_cast<size_t>(i % 8) * 37 % names.size()] + " 1 \"two words\"\n";
    return text;
}

void BM_CmdSystemRunBuffer(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    auto cmds = std::make_unique<hxCmdSystemLocal>();
    for (const std::string& name : names) cmds->AddCommand(name.c_str(), Count, CMDFLAG_SYSTEM, "");
    const std::string text = FrameText(names, 64);
    for (auto _ : state) {
        cmds->AppendText(text.c_str());
        cmds->RunBuffer();
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_CmdSystemRunBuffer)->Arg(32)->Arg(400);

// The peer: the same lines split and tokenized, then found in a hash table by a lower-cased name.
void BM_UnorderedMapDispatch(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, hxCmdFunction> table;
    for (const std::string& name : names) table[name] = Count;
    const std::string text = FrameText(names, 64);
    hxCmdArgs args;
    std::string key;
    for (auto _ : state) {
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            args.TokenizeString(line.c_str(), false);
            key = args.Argv(0);
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
            auto found = table.find(key);
            if (found != table.end()) found->second(args);
        }
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_UnorderedMapDispatch)->Arg(32)->Arg(400);

}  // namespace
