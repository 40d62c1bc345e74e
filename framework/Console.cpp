// The least console: it keeps nothing yet, since the terminal shows the printed lines.
#include "framework/Console.h"

namespace {

class hxConsoleLocal final : public hxConsole {
public:
    void Init() override {}
    void Shutdown() override {}
    void LoadGraphics() override {}
    void Print(const char*) override {}
    void ClearNotifyLines() override {}
    void Close() override {}
};

hxConsoleLocal consoleLocal;

}  // namespace

hxConsole* console = &consoleLocal;
